import { Check, LoaderCircle, Trash2 } from 'lucide-react';
import { Tooltip } from '@/components/ui/tooltip';
import type { ResourceCapabilities } from '@/lib/engine-api';
import { isAllowed, reasonFor } from '@/lib/resources/resource-calls';
import { dangerButton, secondaryButton } from './button-styles';

// The delete button of a manifest editor, with why it is disabled when the
// identity may not delete.
export function DeleteButton({
  testId,
  kind,
  capabilities,
  busy,
  onClick,
}: {
  testId: string;
  kind: string;
  capabilities: ResourceCapabilities | null;
  busy: boolean;
  onClick: () => void;
}) {
  const allowed = isAllowed(capabilities, 'delete');
  const tooltip = allowed
    ? `Delete ${kind}`
    : (reasonFor(capabilities, 'delete') ?? `Your identity cannot delete ${kind}.`);
  return (
    <Tooltip content={tooltip}>
      <span>
        <button
          type="button"
          data-testid={testId}
          disabled={!allowed || busy}
          onClick={onClick}
          className={dangerButton}
        >
          <Trash2 className="h-3.5 w-3.5" />
          Delete
        </button>
      </span>
    </Tooltip>
  );
}

export function ValidateButton({
  testId,
  validating,
  valid,
  disabled,
  onClick,
}: {
  testId: string;
  validating: boolean;
  valid: boolean;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <button type="button" data-testid={testId} disabled={disabled} onClick={onClick} className={secondaryButton}>
      {validating ? <LoaderCircle className="h-3.5 w-3.5 animate-spin" /> : null}
      {valid && !validating ? <Check className="h-3.5 w-3.5 text-emerald-500" /> : null}
      {validating ? 'Validating...' : valid ? 'Valid' : 'Validate'}
    </button>
  );
}
