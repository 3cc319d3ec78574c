'use client';

import { RefreshCw } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { EmptyState } from '@/components/ui/empty-state';
import { ErrorBanner } from '@/components/ui/error-banner';
import { Skeleton } from '@/components/ui/skeleton';
import { ContextViewHeader } from '@/components/ui/context-view-header';
import { useClusterStore } from '@/stores/cluster-store';
import { usePermissionsStore } from '@/stores/permissions-store';
import { createCheckerStore } from '../lib/checker-store';
import { formNamespace, ownRulesNamespace } from '../lib/permission-texts';
import { OperationForm } from './operation-form';
import { DecisionPanel, EffectivePanel } from './result-panels';
import { SubjectForm } from './subject-form';

function Checker({ context, namespace, home }: { context: string; namespace: string; home: string }) {
  const [store] = useState(() => createCheckerStore(context, namespace, home));
  // Only a refusal of this context: the same request may be allowed to another identity.
  const pending = usePermissionsStore((s) => (s.pendingContext === context ? s.pendingOperation : null));
  const subject = useStore(store, (s) => s.subject);
  const effective = useStore(store, (s) => s.effective);
  const decision = useStore(store, (s) => s.decision);
  const loading = useStore(store, (s) => s.isLoading);
  const checking = useStore(store, (s) => s.isChecking);
  const loadError = useStore(store, (s) => s.loadError);
  const checkError = useStore(store, (s) => s.checkError);
  useEffect(() => {
    if (context) void store.getState().loadCurrentIdentity();
  }, [store, context]);

  return (
    <div data-testid="permissions-view" className="flex flex-col gap-4 p-4">
      <ContextViewHeader
        title="Permissions Checker"
        line={`Inspect effective RBAC and explain allowed or denied operations on ${context || 'the current cluster'}.`}
        context={context}
      />
      <SubjectForm store={store} />
      {pending ? (
        <p
          data-testid="permissions-prefilled"
          className="rounded-md border border-accent/40 bg-accent/10 px-3 py-2 text-[12px]"
        >
          Prefilled from a denied request. Review the operation and run the check against the current identity.
        </p>
      ) : null}
      {loadError ? <ErrorBanner className="rounded-md border" message={loadError} /> : null}
      {loading && !effective ? (
        <div className="flex flex-col gap-2">
          <Skeleton className="h-6 w-1/3" />
          <Skeleton className="h-6 w-2/3" />
          <Skeleton className="h-6 w-1/2" />
        </div>
      ) : null}
      {effective ? <EffectivePanel effective={effective} /> : null}
      {!effective && !loading && !loadError ? (
        <EmptyState
          className="py-8"
          title="No permission snapshot yet"
          description="Choose a user, group, or service account and load its effective access."
        />
      ) : null}
      <OperationForm
        defaultNamespace={formNamespace(subject)}
        initialOperation={pending}
        isChecking={checking}
        onCheck={(operation) => void store.getState().check(operation)}
      />
      {checkError ? <ErrorBanner className="rounded-md border" message={checkError} /> : null}
      {checking ? (
        <p className="flex items-center gap-2 text-[12px] text-muted">
          <RefreshCw className="size-3.5 animate-spin" />
          Evaluating RBAC rules and cluster access...
        </p>
      ) : null}
      {decision ? <DecisionPanel decision={decision} /> : null}
    </div>
  );
}

// A new checker per context and namespace: the view starts over on either change.
export function PermissionsView() {
  const context = useClusterStore((s) => s.currentContext);
  const namespace = useClusterStore((s) => s.currentNamespace);
  const contextNamespace = useClusterStore((s) => s.availableContexts.find((c) => c.name === context)?.namespace);
  const home = ownRulesNamespace(namespace, contextNamespace);
  return <Checker key={`${context}\n${namespace}\n${home}`} context={context} namespace={namespace} home={home} />;
}
