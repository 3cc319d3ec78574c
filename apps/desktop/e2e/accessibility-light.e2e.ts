// Accessibility in chromium through the bridge against the real engine and
// a local cluster of its own: axe-core in the light theme.
import { describe, it } from 'vitest';
import { axeWalk, needCluster, withAccessibilityCluster } from './accessibility-fixture';

withAccessibilityCluster();

describe('accessibility', () => {
  it(
    'axe finds nothing serious on any screen, the inspector or a dialog in the light theme',
    { timeout: 600_000 },
    async (ctx) => {
      needCluster(ctx);
      await axeWalk('light');
    },
  );
});
