import { toast } from 'sonner';
import { useClusterStore } from '@/stores/cluster-store';

// Switches the context and says what the switch came to: the success text
// only once the engine made the context ready, the failure with its reason,
// nothing for a switch that a later one overtook.
export async function switchAndAnnounce(
  name: string,
  successText: string,
  tone: 'success' | 'info' = 'success',
): Promise<boolean> {
  const outcome = await useClusterStore.getState().switchContext(name);
  if (outcome.ok) toast[tone](successText);
  else if (!('superseded' in outcome)) toast.error(`Failed to switch to '${name}': ${outcome.message}`);
  return outcome.ok;
}
