import { podConditionTone, type Condition } from '../lib/condition-tones';
import { ConditionList } from './condition-list';

export interface PodConditionsPanelProps {
  // The inspector record's kind, named in the empty text.
  kind: string;
  conditions: Condition[] | null | undefined;
}

export function PodConditionsPanel({ kind, conditions }: PodConditionsPanelProps) {
  return <ConditionList kind={kind} conditions={conditions ?? []} toneOf={podConditionTone} />;
}
