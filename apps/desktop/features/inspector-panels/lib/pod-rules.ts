// What the pod panels derive from a pod row: the notice of a pod that is still
// starting, the address family, the controller split, label texts, the quick
// commands (quoted for a POSIX shell) and the masking of environment values.

import { kubectlCommand, type KubectlTarget } from '@/lib/shell/kubectl';
import type { Condition } from './condition-tones';

export interface PodFacts {
  name: string;
  namespace: string;
  status: string;
  containers?: Array<{ name: string }> | null;
  conditions?: Condition[] | null;
}

export interface PendingNotice {
  title: string;
  containerName?: string;
  rootCause: string;
  note: string;
  withLogs: boolean;
}

export function pendingNotice(pod: PodFacts): PendingNotice | undefined {
  const containers = pod.containers ?? [];
  const first = containers[0]?.name;
  switch (pod.status) {
    case 'ContainerCreating':
      return {
        title: 'Container Creating',
        containerName: first,
        rootCause: 'Kubelet is setting up the container sandbox, pulling image layers, and attaching volume mounts.',
        note: 'This typically completes within a few moments. If delayed, check host network connectivity or storage provisioners.',
        withLogs: false,
      };
    case 'PodInitializing':
      return {
        title: 'Pod Initializing',
        containerName: containers.find((c) => c.name.startsWith('init-'))?.name ?? first,
        rootCause: 'Init containers are running prerequisite setup tasks before primary workload containers start.',
        note: 'Check init container logs if startup is taking longer than expected.',
        withLogs: true,
      };
    case 'Pending': {
      const scheduled = (pod.conditions ?? []).find((c) => c.type === 'PodScheduled');
      return {
        title: 'Pending Scheduling',
        rootCause:
          scheduled?.message ||
          'Pod is queued in the Kubernetes scheduler and waiting to be placed onto an available cluster node.',
        note: 'Verify node resource capacity (CPU/memory requests) and node selector/affinity constraints.',
        withLogs: false,
      };
    }
    default:
      return undefined;
  }
}

export function ipFamily(ip: string | undefined): string {
  if (!ip || ip === '-') return '-';
  return ip.includes(':') ? 'IPv6' : 'IPv4';
}

// "<Kind>/<name>", or a bare name without a kind.
export function splitController(text: string): { kind?: string; name: string } {
  const slash = text.indexOf('/');
  return slash < 0 ? { name: text } : { kind: text.slice(0, slash), name: text.slice(slash + 1) };
}

export const labelText = (key: string, value: string) => `${key}=${value}`;

// The key's prefix up to and including its last "/", shown dimmer.
export function splitLabelKey(key: string): { prefix: string; rest: string } {
  const slash = key.lastIndexOf('/');
  return { prefix: key.slice(0, slash + 1), rest: key.slice(slash + 1) };
}

export function labelsYaml(labels: Record<string, string>): string {
  return ['labels:', ...Object.entries(labels).map(([k, v]) => `  ${k}: "${v}"`)].join('\n');
}

export function filterLabels(labels: Record<string, string>, filter: string): Array<[string, string]> {
  const needle = filter.trim().toLowerCase();
  return Object.entries(labels).filter(
    ([k, v]) => needle === '' || k.toLowerCase().includes(needle) || v.toLowerCase().includes(needle),
  );
}

export const LABEL_FILTER_THRESHOLD = 3;

export function podQuickCommands(
  at: KubectlTarget,
  pod: Pick<PodFacts, 'name' | 'namespace'>,
): Array<[string, string]> {
  const { name, namespace } = pod;
  return [
    ['Logs', kubectlCommand(at, 'logs', '-n', namespace, name, '-f')],
    ['Exec', kubectlCommand(at, 'exec', '-it', '-n', namespace, name, '--', 'sh')],
    ['Describe', kubectlCommand(at, 'describe', 'pod', '-n', namespace, name)],
  ];
}

export const isSteadyStatus = (status: string) => status === 'Running' || status === 'Completed';

export interface EnvVar {
  name: string;
  value?: string;
  valueFrom?: string;
}

export const MASK = '••••••••';
const SHOWN_CHARS = 35;

export function envShownValue(v: EnvVar, revealed: boolean): string {
  if (revealed) return v.value || v.valueFrom || '';
  if (v.valueFrom?.startsWith('Secret:') || !v.value) return MASK;
  return v.value.length > SHOWN_CHARS ? `${v.value.slice(0, SHOWN_CHARS)}...` : v.value;
}

export const envCopyText = (v: EnvVar) => `${v.name}=${v.value || v.valueFrom || ''}`;

export function filterEnv(vars: EnvVar[], search: string): EnvVar[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return vars;
  return vars.filter((v) =>
    [v.name, v.value ?? '', v.valueFrom ?? ''].some((field) => field.toLowerCase().includes(needle)),
  );
}

// The spec's container count in a pod's "ready" text ("0/2" gives 2): what a
// pod without container statuses has, listed as not started.
export const specContainerCount = (ready: unknown): number =>
  Number(/^\d+\/(\d+)$/.exec(typeof ready === 'string' ? ready : '')?.[1] ?? 0);
