export type PathIcon = 'compass' | 'boxes' | 'network' | 'database' | 'wrench' | 'shield';

export interface LessonCheck {
  question: string;
  options: ReadonlyArray<{ id: string; label: string }>;
  correctOptionId: string;
  explanation: string;
}

export interface Lesson {
  id: string;
  title: string;
  summary: string;
  minutes: number;
  goal: string;
  steps: readonly string[];
  command?: string;
  commandNote?: string;
  deepDive?: string;
  action?: { label: string; tabId: string; tabTitle: string };
  check?: LessonCheck;
}

export interface LearningPath {
  id: string;
  title: string;
  description: string;
  icon: PathIcon;
  lessons: readonly Lesson[];
}

export interface GlossaryTerm {
  id: string;
  term: string;
  category: string;
  plain: string;
  analogy?: string;
  command?: string;
  aliases?: readonly string[];
}
