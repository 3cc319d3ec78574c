import {
  Activity,
  Blocks,
  Box,
  BriefcaseBusiness,
  Cable,
  Copy,
  Database,
  FileKey,
  FileText,
  GitCompare,
  GraduationCap,
  HardDrive,
  KeyRound,
  Layers,
  LayoutDashboard,
  type LucideIcon,
  Network,
  Palette,
  Puzzle,
  RefreshCw,
  Route,
  Server,
  Settings,
  Shield,
  ShieldCheck,
  Keyboard,
  Boxes,
  Globe,
  UserCog,
} from 'lucide-react';
import type { SettingsSection } from '@/stores/preferences-store';

export interface NavEntry {
  id: string;
  title: string;
  shortTitle?: string;
  icon: LucideIcon;
}

export interface NavGroup {
  category: string;
  items: NavEntry[];
}

export const navigationGroups: readonly NavGroup[] = [
  {
    category: 'Overview',
    items: [
      { id: 'fleet', title: 'All Clusters', icon: Globe },
      { id: 'overview', title: 'Cluster Overview', icon: LayoutDashboard },
      { id: 'learning', title: 'Learning Center', shortTitle: 'Learn', icon: GraduationCap },
      { id: 'gitops', title: 'GitOps Drift', shortTitle: 'GitOps', icon: GitCompare },
    ],
  },
  {
    category: 'Workloads',
    items: [
      { id: 'pods', title: 'Pods', icon: Box },
      { id: 'deployments', title: 'Deployments', icon: Layers },
      { id: 'replicasets', title: 'ReplicaSets', icon: Copy },
      { id: 'statefulsets', title: 'StatefulSets', icon: Database },
      { id: 'daemonsets', title: 'DaemonSets', icon: Boxes },
      { id: 'jobs', title: 'Jobs & CronJobs', icon: BriefcaseBusiness },
    ],
  },
  {
    category: 'Networking',
    items: [
      { id: 'services', title: 'Services', icon: Network },
      { id: 'endpoints', title: 'Endpoints', icon: Cable },
      { id: 'ingresses', title: 'Ingresses & Gateways', icon: Route },
      { id: 'networkpolicies', title: 'Network Policies', icon: Shield },
      { id: 'portforwards', title: 'Port Forwards', icon: Server },
      { id: 'cilium', title: 'Network Observability', shortTitle: 'CNI Observability', icon: Activity },
    ],
  },
  {
    category: 'Config & Storage',
    items: [
      { id: 'configmaps', title: 'ConfigMaps', icon: FileText },
      { id: 'secrets', title: 'Secrets', icon: KeyRound },
      { id: 'persistentvolumes', title: 'Persistent Volumes', icon: HardDrive },
      { id: 'storageclasses', title: 'Storage Classes', icon: Database },
    ],
  },
  {
    category: 'Access & Custom',
    items: [
      { id: 'serviceaccounts', title: 'Service Accounts', icon: UserCog },
      { id: 'rbac', title: 'Roles & Bindings', icon: FileKey },
      { id: 'permissions', title: 'Permissions Checker', shortTitle: 'Permissions', icon: ShieldCheck },
      { id: 'crds', title: 'Custom Resources', icon: Puzzle },
    ],
  },
];

export interface SettingsNavEntry {
  id: string;
  testId: string;
  section: SettingsSection;
  title: string;
  description: string;
  icon: LucideIcon;
}

export const settingsSections: readonly SettingsNavEntry[] = [
  {
    id: 'settings-appearance',
    testId: 'appearance',
    section: 'appearance',
    title: 'Appearance',
    description: 'Theme, text, motion',
    icon: Palette,
  },
  {
    id: 'settings-data-refresh',
    testId: 'data-refresh',
    section: 'data-refresh',
    title: 'Data & Refresh',
    description: 'Polling and table rows',
    icon: RefreshCw,
  },
  {
    id: 'settings-learning',
    testId: 'learning',
    section: 'learning',
    title: 'Learning',
    description: 'Guided help and depth',
    icon: GraduationCap,
  },
  {
    id: 'settings-shortcuts',
    testId: 'shortcuts',
    section: 'shortcuts',
    title: 'Shortcuts',
    description: 'Keyboard reference',
    icon: Keyboard,
  },
];

const iconsById = new Map<string, LucideIcon>(navigationGroups.flatMap((g) => g.items.map((e) => [e.id, e.icon])));
iconsById.set('settings', Settings);

// A tab's icon by its id; views without one of their own show the custom-resources icon.
export const tabIcon = (id: string): LucideIcon => iconsById.get(id) ?? Blocks;
