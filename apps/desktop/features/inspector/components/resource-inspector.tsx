'use client';

import { useCallback, useRef, useState } from 'react';
import { useFocusTrap } from '@/components/ui/hooks/use-focus-trap';
import { cn } from '@/lib/cn';
import { useClusterStore } from '@/stores/cluster-store';
import { usePreferencesStore } from '@/stores/preferences-store';
import { initialTab, inspectorTabs, type InspectorTabId } from '../lib/inspector-tabs';
import { isEditable, isSelectedResource, kindGroup, type SelectedResource } from '../lib/selected-resource';
import { useDrawerPresence } from '../lib/use-drawer-presence';
import { useInspectorEscape } from '../lib/use-inspector-escape';
import { usePodEvents } from '../lib/use-pod-events';
import { DiscardGuard } from './discard-guard';
import { InspectorContent } from './inspector-content';
import { InspectorHeader } from './inspector-header';
import { InspectorTabRow } from './inspector-tab-row';

type Pending = InspectorTabId | null;

// The drawer that shows one resource in detail, over every view. Every way
// out of unapplied edits (close button, backdrop, Escape, another tab, an
// action that leaves the drawer, a context switch) passes the one discard guard.
export function ResourceInspector() {
  const open = useClusterStore((s) => s.isInspectorOpen);
  const selected = useClusterStore((s) => s.selectedResource);
  const leaving = useClusterStore((s) => s.inspectorLeave !== null);
  const reducedMotion = usePreferencesStore((s) => s.reducedMotion);
  const { rendered, shown } = useDrawerPresence(open, reducedMotion);
  const panel = useRef<HTMLElement>(null);
  useFocusTrap(panel, open && rendered);

  // The last resource stays shown while the drawer slides out.
  const [resource, setResource] = useState<SelectedResource | null>(null);
  if (isSelectedResource(selected) && selected !== resource) setResource(selected);

  const [tab, setTab] = useState<InspectorTabId>('overview');
  const [pending, setPending] = useState<Pending>(null);
  // Another object, or the drawer opened again, starts on its first tab.
  const tabKey =
    resource && open
      ? [resource.kind, resource.namespace, resource.name, resource.initialTab ?? '', isEditable(resource)].join(
          '\u0000',
        )
      : '';
  const [tabFor, setTabFor] = useState(tabKey);
  if (tabFor !== tabKey) {
    setTabFor(tabKey);
    if (resource && tabKey) setTab(initialTab(resource));
  }

  const requestClose = useCallback(() => {
    if (pending === null) useClusterStore.getState().leaveInspector();
  }, [pending]);
  useInspectorEscape(open, requestClose);

  const selectTab = (next: InspectorTabId) => {
    if (tab === 'edit' && next !== 'edit' && useClusterStore.getState().isInspectorEditDirty) setPending(next);
    else setTab(next);
  };
  const keep = () => {
    setPending(null);
    useClusterStore.getState().answerInspectorLeave(false);
  };
  const discard = () => {
    const target = pending;
    setPending(null);
    useClusterStore.getState().setInspectorEditDirty(false);
    if (leaving) useClusterStore.getState().answerInspectorLeave(true);
    else if (target) setTab(target);
  };

  // A drawer that closes drops a question that was pending for it.
  if (!open && pending !== null) setPending(null);

  const isPod = resource !== null && kindGroup(resource.kind) === 'pod';
  const podEvents = usePodEvents(resource?.name ?? '', resource?.namespace ?? '', open && isPod && tab === 'events');

  if (!rendered || !resource) return null;
  const tabs = inspectorTabs(resource, podEvents.events.length);
  const wide = tab === 'edit';
  const motion = reducedMotion ? '' : 'transition-[transform,opacity] ease-out';

  return (
    <>
      <div
        data-testid="inspector-backdrop"
        aria-hidden
        onClick={requestClose}
        className={cn(
          'backdrop-dim fixed inset-0 z-50',
          motion,
          shown ? 'opacity-100 duration-250' : 'opacity-0 duration-200',
        )}
      />
      <aside
        ref={panel}
        tabIndex={-1}
        data-testid="resource-inspector"
        data-tab={tab}
        role="dialog"
        aria-modal="true"
        aria-label={`${resource.kind} ${resource.name}`}
        className={cn(
          'fixed top-0 right-0 z-50 flex h-full max-w-[100vw] flex-col border-l border-border bg-background shadow-2xl',
          wide ? 'w-[min(1040px,96vw)]' : 'w-[min(680px,96vw)]',
          motion,
          shown ? 'translate-x-0 duration-250' : 'translate-x-full duration-200',
        )}
      >
        <InspectorHeader resource={resource} onEdit={() => selectTab('edit')} onClose={requestClose} />
        {tabs.length > 0 ? <InspectorTabRow tabs={tabs} active={tab} onSelect={selectTab} /> : null}
        <div className="min-h-0 flex-1 overflow-auto p-4">
          <InspectorContent
            resource={resource}
            tab={tab}
            events={podEvents.events}
            eventsLoading={podEvents.loading}
            eventsError={podEvents.error}
            onSelectTab={selectTab}
            onCloseRequest={requestClose}
          />
        </div>
      </aside>
      {pending !== null || leaving ? (
        <DiscardGuard resourceName={resource.name} onKeep={keep} onDiscard={discard} />
      ) : null}
    </>
  );
}
