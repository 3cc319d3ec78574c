import { workloadConditionTone, type Condition } from '../lib/condition-tones';
import { ConditionList } from './condition-list';

export interface WorkloadConditionsPanelProps {
  kind: string;
  // The inspector's workloadConditions.
  conditions: Condition[];
}

export function WorkloadConditionsPanel({ kind, conditions }: WorkloadConditionsPanelProps) {
  return <ConditionList kind={kind} conditions={conditions} toneOf={workloadConditionTone} />;
}
