// The tab row of the drawer per kind group.

import {
  CONDITION_KINDS,
  isEditable,
  kindGroup,
  podConditions,
  podContainers,
  workloadConditions,
  type SelectedResource,
} from './selected-resource';
import { specContainerCount } from '@/features/inspector-panels/lib/pod-rules';

export type InspectorTabId =
  'overview' | 'instances' | 'conditions' | 'diagnose' | 'containers' | 'events' | 'edit' | 'yaml';

export interface InspectorTab {
  id: InspectorTabId;
  label: string;
  count?: number;
}

const overview: InspectorTab = { id: 'overview', label: 'Overview' };
const edit: InspectorTab = { id: 'edit', label: 'Edit' };
const yaml: InspectorTab = { id: 'yaml', label: 'YAML' };

// Nodes have no tab row: their panel shows whatever the tab.
export function inspectorTabs(r: SelectedResource, eventCount: number): InspectorTab[] {
  const editTabs = isEditable(r) ? [edit] : [];
  switch (kindGroup(r.kind)) {
    case 'node':
      return [];
    case 'config':
      return [overview, ...editTabs, yaml];
    case 'access':
      return [
        overview,
        ...(r.kind === 'CustomResourceDefinition' ? [{ id: 'instances', label: 'Instances' } as const] : []),
        ...editTabs,
        yaml,
      ];
    case 'workload':
    case 'networking':
      return [
        overview,
        ...(CONDITION_KINDS.includes(r.kind)
          ? [{ id: 'conditions', label: 'Conditions', count: workloadConditions(r).length } as const]
          : []),
        ...editTabs,
        yaml,
      ];
    case 'pod':
      return [
        overview,
        { id: 'diagnose', label: 'Diagnose' },
        {
          id: 'containers',
          label: 'Containers',
          // Without container statuses, the spec's containers (shown as not started).
          count: podContainers(r).length || specContainerCount(r.data.ready),
        },
        { id: 'conditions', label: 'Conditions', count: podConditions(r).length },
        { id: 'events', label: 'Events', ...(eventCount > 0 ? { count: eventCount } : {}) },
        ...editTabs,
        yaml,
      ];
  }
}

export const initialTab = (r: SelectedResource): InspectorTabId =>
  r.initialTab === 'edit' && isEditable(r) ? 'edit' : 'overview';
