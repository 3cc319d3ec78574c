'use client';

// The empty panel of a list screen from its computed texts: suggestions
// switch the namespace, actions run by their ids.

import { EmptyState } from '@/components/ui';

export interface PanelTexts<A extends string> {
  variant: string;
  title: string;
  description: string;
  scopeBadge: string;
  codeSnippet?: string;
  suggestions: Array<{ namespace: string; count: number }>;
  action: { label: string; id: A };
  secondaryAction?: { label: string; id: A };
}

export function PanelEmptyState<A extends string>({
  texts: e,
  onNamespace,
  onAction,
}: {
  texts: PanelTexts<A>;
  onNamespace: (namespace: string) => void;
  onAction: (id: A) => void;
}) {
  return (
    <EmptyState
      variant={e.variant}
      title={e.title}
      description={e.description}
      scopeBadge={e.scopeBadge}
      codeSnippet={e.codeSnippet}
      suggestions={e.suggestions.map((s) => ({
        label: `${s.namespace} (${s.count})`,
        onClick: () => onNamespace(s.namespace),
      }))}
      action={{ label: e.action.label, onClick: () => onAction(e.action.id) }}
      secondaryAction={
        e.secondaryAction && { label: e.secondaryAction.label, onClick: () => onAction(e.secondaryAction!.id) }
      }
    />
  );
}
