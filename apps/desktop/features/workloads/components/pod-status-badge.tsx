import { StatusBadge } from '@/components/ui';
import { podStatusBadge, type PodRow } from '../lib/pod-health';

export function PodStatusBadge({ pod }: { pod: PodRow }) {
  const { variant, label, pulse } = podStatusBadge(pod);
  return <StatusBadge variant={variant} label={label} pulse={pulse} size="xs" />;
}
