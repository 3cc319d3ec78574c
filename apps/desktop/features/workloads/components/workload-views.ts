// The workload controller screens, one chunk for the workspace's tab table.
export { DeploymentsView } from './deployments-view';
export { ReplicaSetsView } from './replicasets-view';
export { StatefulSetsView } from './statefulsets-view';
export { DaemonSetsView } from './daemonsets-view';
export { JobsView } from './jobs-view';
