// The Overview and per-kind tabs the resource inspector shows: each panel
// takes the row the inspector was opened with, the values it derives, and the
// actions that leave the drawer as callbacks.

export { PodOverviewPanel, type PodOverviewPanelProps } from './components/pod-overview-panel';
export { PodContainersPanel, type PodContainersPanelProps } from './components/pod-containers-panel';
export { PodConditionsPanel, type PodConditionsPanelProps } from './components/pod-conditions-panel';
export { PodEventsPanel, type PodEventsPanelProps } from './components/pod-events-panel';
export { NodePanel, type NodePanelProps, type InspectPodRequest } from './components/node-panel';
export {
  ReplicaWorkloadPanel,
  DaemonSetPanel,
  JobPanel,
  CronJobPanel,
  type ReplicaWorkloadPanelProps,
  type DaemonSetPanelProps,
  type JobPanelProps,
  type CronJobPanelProps,
} from './components/workload-panels';
export { WorkloadConditionsPanel, type WorkloadConditionsPanelProps } from './components/workload-conditions-panel';
export { NetworkingPanel, type NetworkingPanelProps, type NetworkingKind } from './components/networking-panel';
export { ConfigStoragePanel, type ConfigStoragePanelProps } from './components/config-storage-panel';
export { AccessPanel, type AccessPanelProps, type AccessKind } from './components/access-panel';
export { CrdInstancesPanel, type CrdInstancesPanelProps } from './components/crd-instances-panel';
export type { ConfigStorageKind } from './lib/config-access-view';
export type { ReplicaKind } from './lib/workload-view';
export type { Condition } from './lib/condition-tones';
