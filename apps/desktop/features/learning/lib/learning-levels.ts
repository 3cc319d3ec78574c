import type { LearningLevel } from '@/stores/learning-store';

export interface LearningLevelEntry {
  level: LearningLevel;
  label: string;
  shortLabel: string;
  description: string;
}

// The explanation depths, shallowest first.
export const learningLevels: readonly LearningLevelEntry[] = [
  {
    level: 'beginner',
    label: 'Easy',
    shortLabel: 'Easy',
    description: 'Plain English. No Kubernetes knowledge assumed.',
  },
  {
    level: 'intermediate',
    label: 'Working',
    shortLabel: 'Working',
    description: 'Adds commands and the signals worth watching.',
  },
  {
    level: 'advanced',
    label: 'Advanced',
    shortLabel: 'Advanced',
    description: 'Adds deeper behavior and operational detail.',
  },
];

const [easiest] = learningLevels as [LearningLevelEntry];

export const levelEntry = (level: LearningLevel): LearningLevelEntry =>
  learningLevels.find((l) => l.level === level) ?? easiest;
