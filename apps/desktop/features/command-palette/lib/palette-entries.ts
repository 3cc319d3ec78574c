import type { WorkspaceTab } from '@/stores/tab-store';

export interface PaletteView {
  label: string;
  tabId: string;
  tabTitle: string;
  // More words the fuzzy match runs against besides the label, so the label
  // as shown (with its "&" or parentheses) finds its entry too.
  keywords?: string;
}

export const paletteViews: readonly PaletteView[] = [
  { label: 'All Clusters', tabId: 'fleet', tabTitle: 'All Clusters' },
  { label: 'Cluster Overview', tabId: 'overview', tabTitle: 'Cluster Overview' },
  {
    label: 'Learning Center',
    tabId: 'learning',
    tabTitle: 'Learning Center',
    keywords: 'Learning Center learn tutorial glossary beginner Kubernetes guidance',
  },
  {
    label: 'GitOps Drift',
    tabId: 'gitops',
    tabTitle: 'GitOps Drift',
    keywords: 'GitOps Drift repository manifests diff',
  },
  { label: 'Pods & Containers', tabId: 'pods', tabTitle: 'Pods' },
  { label: 'Deployments', tabId: 'deployments', tabTitle: 'Deployments' },
  { label: 'ReplicaSets', tabId: 'replicasets', tabTitle: 'ReplicaSets' },
  { label: 'StatefulSets', tabId: 'statefulsets', tabTitle: 'StatefulSets' },
  { label: 'DaemonSets', tabId: 'daemonsets', tabTitle: 'DaemonSets' },
  { label: 'Jobs & CronJobs', tabId: 'jobs', tabTitle: 'Jobs & CronJobs' },
  { label: 'Services', tabId: 'services', tabTitle: 'Services' },
  { label: 'Endpoints', tabId: 'endpoints', tabTitle: 'Endpoints' },
  { label: 'Ingresses & Gateways', tabId: 'ingresses', tabTitle: 'Ingresses & Gateways' },
  { label: 'Network Policies', tabId: 'networkpolicies', tabTitle: 'Network Policies' },
  { label: 'Port Forwards', tabId: 'portforwards', tabTitle: 'Port Forwards' },
  {
    label: 'Network Observability',
    tabId: 'cilium',
    tabTitle: 'Network Observability',
    keywords: 'Network Observability Cilium Hubble Calico Antrea Flannel',
  },
  {
    label: 'ConfigMaps',
    tabId: 'configmaps',
    tabTitle: 'ConfigMaps',
    keywords: 'ConfigMaps config maps configuration',
  },
  {
    label: 'Secrets (Redacted)',
    tabId: 'secrets',
    tabTitle: 'Secrets',
    keywords: 'Secrets redacted credentials',
  },
  {
    label: 'Persistent Volumes',
    tabId: 'persistentvolumes',
    tabTitle: 'Persistent Volumes',
    keywords: 'Persistent Volumes storage pv',
  },
  {
    label: 'Storage Classes',
    tabId: 'storageclasses',
    tabTitle: 'Storage Classes',
    keywords: 'Storage Classes storageclass provisioning',
  },
  {
    label: 'Service Accounts',
    tabId: 'serviceaccounts',
    tabTitle: 'Service Accounts',
    keywords: 'Service Accounts identity workload',
  },
  {
    label: 'Roles & Bindings',
    tabId: 'rbac',
    tabTitle: 'Roles & Bindings',
    keywords: 'Roles Bindings RBAC permissions ClusterRole',
  },
  {
    label: 'Permissions Checker',
    tabId: 'permissions',
    tabTitle: 'Permissions Checker',
    keywords: 'Permissions Checker RBAC access review allowed denied service account',
  },
  {
    label: 'Custom Resources',
    tabId: 'crds',
    tabTitle: 'Custom Resources',
    keywords: 'Custom Resources CRD definitions API',
  },
];

export const paletteTab = (view: Pick<PaletteView, 'tabId' | 'tabTitle'>): WorkspaceTab => ({
  id: view.tabId,
  title: view.tabTitle,
  closable: view.tabId !== 'overview',
});

export const isPaletteToggle = (e: Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey'>) =>
  (e.metaKey || e.ctrlKey) && e.key.toLowerCase() === 'k';
