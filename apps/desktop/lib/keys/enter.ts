import type { KeyboardEvent } from 'react';

// Enter in a dialog's one field does what the dialog's main button does;
// `run` checks that the button would be enabled. A key that completes an
// input-method composition is not an Enter.
export const onEnter =
  (run: () => void) =>
  (event: KeyboardEvent): void => {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
    event.preventDefault();
    run();
  };
