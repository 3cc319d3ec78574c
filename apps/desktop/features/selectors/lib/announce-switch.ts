import { toast } from 'sonner';
import { useClusterStore } from '@/stores/cluster-store';
import { failureText } from '@/lib/errors/failure-text';

// Switches the context once the inspector is left (its discard guard asks
// first when it holds edits) and says what the switch came to: the success
// text only once the engine made the context ready, the failure with its
// reason, nothing for a switch that a later one overtook or that the user
// gave up to keep editing.
export function switchAndAnnounce(
  name: string,
  successText: string,
  tone: 'success' | 'info' = 'success',
): Promise<boolean> {
  return new Promise((resolve) =>
    useClusterStore.getState().leaveInspector(
      () =>
        void useClusterStore
          .getState()
          .switchContext(name)
          .then((outcome) => {
            if (outcome.ok) toast[tone](successText);
            else if (!('superseded' in outcome))
              toast.error(failureText(`Failed to switch to '${name}'`, outcome.message));
            resolve(outcome.ok);
          }),
      () => resolve(false),
    ),
  );
}
