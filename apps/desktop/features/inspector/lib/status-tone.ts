// The colour of the header's status tag, by the exact status text.

export type StatusTone = 'green' | 'amber' | 'grey' | 'red';

const tones: Record<string, StatusTone> = {};
const assign = (tone: StatusTone, texts: string[]) => texts.forEach((text) => (tones[text] = tone));
assign('green', [
  'Running',
  'Active',
  'Ready',
  'Healthy',
  'Automount on',
  'Role',
  'Complete',
  'Programmed',
  'Accepted',
]);
assign('amber', [
  'Pending',
  'ContainerCreating',
  'Terminating',
  'Progressing',
  'Paused',
  'Suspended',
  'Not Ready',
  'No Endpoints',
  'Immutable',
  'Released',
  'Available',
  'Unknown',
  'Automount off',
  'Binding',
  'Namespaced',
  'Cluster',
]);
assign('grey', [
  'Completed',
  'Succeeded',
  'Scaled Down',
  'Idle',
  'Empty',
  'Ingress',
  'Egress',
  'Ingress + Egress',
  'ClusterIP',
  'NodePort',
  'LoadBalancer',
  'ExternalName',
  'Bound',
  'Default',
]);

export const statusTone = (status: string): StatusTone => (Object.hasOwn(tones, status) ? tones[status]! : 'red');
