'use client';

import { useCallback } from 'react';
import { ConfigDataEditor } from '@/features/config-editor/components/config-data-editor';
import { PodTroubleshootingAssistant } from '@/features/pod-diagnosis';
import { InspectorResourceEditor } from '@/features/resource-editor/components/inspector-resource-editor';
import type { PodEventItem } from '@/lib/engine-api';
import type { CallError } from '@/lib/ipc/ipc-error';
import { editTargetFor } from '@/lib/resources/resource-kinds';
import { useClusterStore } from '@/stores/cluster-store';
import { markChanged } from '@/stores/cluster/shared-loads';
import type { InspectorTabId } from '../lib/inspector-tabs';
import { isConfigEditKind, kindGroup, type SelectedResource } from '../lib/selected-resource';
import { InspectorPanels } from './inspector-panels';
import { InspectorYamlTab } from './inspector-yaml-tab';

export interface InspectorContentProps {
  resource: SelectedResource;
  tab: InspectorTabId;
  events: PodEventItem[];
  eventsLoading: boolean;
  // Why the pod's events could not be read, when they could not.
  eventsError?: CallError | null;
  onSelectTab: (tab: InspectorTabId) => void;
  onCloseRequest: () => void;
}

function ConfigEditTab({ resource, onCloseRequest }: { resource: SelectedResource; onCloseRequest: () => void }) {
  const setDirty = useClusterStore((s) => s.setInspectorEditDirty);
  const { kind, name, namespace } = resource;
  const onSaved = useCallback(() => {
    const store = useClusterStore.getState();
    markChanged();
    void (kind === 'Secret' ? store.loadSecrets(namespace) : store.loadConfigMaps(namespace));
  }, [kind, namespace]);
  return (
    <ConfigDataEditor
      target={{
        kind: kind as 'ConfigMap' | 'Secret',
        name,
        namespace,
        status: resource.status,
        immutable: resource.data.immutable === true,
        summary: resource.data,
      }}
      onClose={onCloseRequest}
      onSaved={onSaved}
      onDirtyChange={setDirty}
    />
  );
}

// What the active tab shows. Nodes show their panel whatever the tab.
// The assistant asks about the context the window shows.
function PodDiagnosisTab({ namespace, name }: { namespace: string; name: string }) {
  const contextName = useClusterStore((s) => s.currentContext);
  return <PodTroubleshootingAssistant contextName={contextName} namespace={namespace} name={name} />;
}

export function InspectorContent(props: InspectorContentProps) {
  const { resource, tab, onCloseRequest } = props;
  const group = kindGroup(resource.kind);
  if (group !== 'node' && tab === 'edit') {
    return isConfigEditKind(resource.kind) ? (
      <ConfigEditTab resource={resource} onCloseRequest={onCloseRequest} />
    ) : (
      <InspectorResourceEditor target={editTargetFor(resource.kind, resource.name, resource.namespace)} />
    );
  }
  if (group !== 'node' && tab === 'yaml') return <InspectorYamlTab resource={resource} />;
  if (group === 'pod' && tab === 'diagnose')
    return <PodDiagnosisTab namespace={resource.namespace} name={resource.name} />;
  return <InspectorPanels {...props} />;
}
