// Pure rules every pod-facing screen applies to a pod row: whether it counts
// as failing, running or pending, the one issue that explains why it is
// unhealthy, and how a label-selector text matches its labels. They read
// nothing but the row.

import type { ContainerInfo, PodSummary } from '@/lib/engine-api';

export type PodIssueType = 'oom' | 'crash' | 'image' | 'config' | 'failed' | 'unready';

export interface PodIssue {
  type: PodIssueType;
  badge: string;
  severity: 'critical' | 'warning';
  title: string;
  containerName?: string;
  exitCode?: number;
  rootCause: string;
  actionableTip: string;
  detail: string;
}

// The members of a container the rules read besides the typed ones.
interface ContainerFacts extends ContainerInfo {
  stateReason?: string;
  exitCode?: number;
  lastTerminatedReason?: string;
  lastTerminatedMessage?: string;
  waitingReason?: string;
  waitingMessage?: string;
}

interface ConditionFacts {
  type?: string;
  message?: string;
}

export type PodRow = Pick<PodSummary, 'status' | 'name'> &
  Partial<Pick<PodSummary, 'ready' | 'nodeName' | 'namespace' | 'containers'>> & {
    labels?: Record<string, string> | null;
    conditions?: ConditionFacts[] | null;
  };

interface ReadyCounts {
  r: number;
  t: number;
}

// "r/t"; an absent or empty text counts as one of one.
export function readyCounts(ready: string | undefined): ReadyCounts {
  if (!ready) return { r: 1, t: 1 };
  const [r, t] = ready.split('/');
  return { r: Number(r) || 0, t: Number(t) || 0 };
}

const allReady = ({ r, t }: ReadyCounts) => t > 0 && r === t;

const containersOf = (pod: PodRow) => (pod.containers ?? []) as ContainerFacts[];

const troubled = (pod: PodRow) => containersOf(pod).filter((c) => !c.ready || c.state !== 'Running');

const nonZero = (code: number | undefined): code is number => typeof code === 'number' && code !== 0;

function containerName(pod: PodRow, found: ContainerFacts | undefined, fallback: string): string {
  return found?.name || containersOf(pod)[0]?.name || fallback;
}

export function matchesLabelSelector(labels: Record<string, string> | null | undefined, selector: string): boolean {
  if (!labels) return false;
  const terms = selector
    .split(',')
    .map((t) => t.trim())
    .filter((t) => t !== '');
  return terms.every((term) => {
    const parts = term.split('=');
    const key = parts[0]!.trim();
    if (key === '' || !Object.hasOwn(labels, key)) return false;
    if (parts.length === 1) return true;
    return (labels[key] ?? '').trim() === parts[1]!.trim();
  });
}

export function selectorToText(selector: Record<string, string> | null | undefined): string {
  if (!selector) return '';
  return Object.entries(selector)
    .map(([k, v]) => `${k}=${v}`)
    .join(',');
}

function oomIssue(pod: PodRow, list: ContainerFacts[]): PodIssue | undefined {
  const found = list.find(
    (c) =>
      c.stateReason === 'OOMKilled' ||
      // 137 is any SIGKILL (a liveness kill, an eviction); only the reason says memory.
      (c.state === 'Terminated' && c.lastTerminatedReason === 'OOMKilled') ||
      (c.waitingReason === 'CrashLoopBackOff' && c.lastTerminatedReason === 'OOMKilled'),
  );
  if (!found && pod.status !== 'OOMKilled') return undefined;
  const name = containerName(pod, found, 'primary');
  return {
    type: 'oom',
    badge: 'Exit 137 • OOMKilled',
    severity: 'critical',
    title: 'Out Of Memory (OOMKilled)',
    containerName: name,
    exitCode: 137,
    rootCause: `Container '${name}' exceeded memory limit and was killed by Linux kernel OOM killer.`,
    actionableTip: "Increase 'resources.limits.memory' in pod spec, or profile heap allocations for memory leaks.",
    detail: `OOMKilled: '${name}' exceeded memory quota (Exit Code 137).`,
  };
}

function crashIssue(pod: PodRow, list: ContainerFacts[]): PodIssue | undefined {
  const found = list.find(
    (c) =>
      c.stateReason === 'CrashLoopBackOff' ||
      c.waitingReason === 'CrashLoopBackOff' ||
      (c.state === 'Terminated' && c.lastTerminatedReason === 'Error' && nonZero(c.exitCode)),
  );
  if (!found && pod.status !== 'CrashLoopBackOff') return undefined;
  const name = containerName(pod, found, 'primary');
  const code = found?.exitCode ?? 1;
  return {
    type: 'crash',
    badge: `Exit ${code} • CrashLoop`,
    severity: 'critical',
    title: `CrashLoopBackOff (Exit ${code})`,
    containerName: name,
    exitCode: code,
    rootCause:
      found?.waitingMessage ||
      found?.lastTerminatedMessage ||
      `Application process in container '${name}' crashed upon startup (Exit Code ${code}).`,
    actionableTip: 'Check container stdout/stderr logs for unhandled exceptions, panics, or broken db connection.',
    detail: `CrashLoop: Container '${name}' repeatedly crashing on start (Exit ${code}).`,
  };
}

const imageReasons = ['ImagePullBackOff', 'ErrImagePull'];

function imageIssue(pod: PodRow, list: ContainerFacts[]): PodIssue | undefined {
  const found = list.find(
    (c) => imageReasons.includes(c.stateReason ?? '') || imageReasons.includes(c.waitingReason ?? ''),
  );
  if (!found && !imageReasons.includes(pod.status)) return undefined;
  const name = containerName(pod, found, 'primary');
  const image = found?.image || 'container image';
  return {
    type: 'image',
    badge: 'ImagePullErr',
    severity: 'critical',
    title: 'Image Pull Failure',
    containerName: name,
    rootCause: found?.waitingMessage || `Kubernetes kubelet cannot download image '${image}'.`,
    actionableTip: `Verify '${image}' exists in registry and required 'imagePullSecrets' are configured.`,
    detail: `ImagePullErr: Cannot fetch image for container '${name}'.`,
  };
}

const configReasons = ['CreateContainerConfigError', 'CreateContainerError'];

function configIssue(pod: PodRow, list: ContainerFacts[]): PodIssue | undefined {
  const found = list.find(
    (c) => configReasons.includes(c.stateReason ?? '') || configReasons.includes(c.waitingReason ?? ''),
  );
  if (!found && ![...configReasons, 'InvalidImageName'].includes(pod.status)) return undefined;
  const name = containerName(pod, found, 'primary');
  return {
    type: 'config',
    badge: 'ConfigError',
    severity: 'critical',
    title: 'Container Configuration Error',
    containerName: name,
    rootCause:
      found?.waitingMessage || 'Failed to initialize container runtime due to missing ConfigMap or Secret keys.',
    actionableTip: `Verify referenced ConfigMaps, Secrets, and env/volume mounts exist in namespace '${pod.namespace ?? ''}'.`,
    detail: `ConfigError: Missing Secret/ConfigMap keys in '${name}'.`,
  };
}

function failedIssue(pod: PodRow, list: ContainerFacts[]): PodIssue | undefined {
  const found = list.find((c) => (c.state === 'Terminated' && nonZero(c.exitCode)) || c.stateReason === 'Error');
  if (!found && !['Error', 'Failed', 'ContainerCannotRun'].includes(pod.status)) return undefined;
  const code = nonZero(found?.exitCode) ? found.exitCode : undefined;
  const status = pod.status;
  const withCode = (prefix: string) => (code === undefined ? '' : ` (${prefix} ${code})`);
  return {
    type: 'failed',
    badge: code === undefined ? `Failed (${status})` : `Exit ${code} • Error`,
    severity: 'critical',
    title: `Pod Execution Failure (${status})`,
    containerName: found?.name,
    exitCode: code,
    rootCause:
      found?.lastTerminatedMessage ||
      `Container '${found?.name || 'app'}' encountered a fatal error during execution with status '${status}'${withCode('Exit Code')}.`,
    actionableTip: 'Inspect pod events and recent container logs to debug why the container exited unexpectedly.',
    detail: `Runtime Error: Container failed with status ${status}${withCode('Exit')}.`,
  };
}

function unreadyIssue(pod: PodRow, { r, t }: ReadyCounts): PodIssue | undefined {
  if (pod.status !== 'Running' || t <= 0 || r >= t) return undefined;
  const found = containersOf(pod).find((c) => !c.ready);
  const name = found?.name || 'application';
  const condition = (pod.conditions ?? []).find((c) => c.type === 'ContainersReady' || c.type === 'Ready');
  return {
    type: 'unready',
    badge: `${r}/${t} Probe Failing`,
    severity: r === 0 ? 'critical' : 'warning',
    title: `Readiness Probe Failing (${r}/${t})`,
    containerName: name,
    rootCause:
      condition?.message ||
      `Readiness probe failed on container '${name}'. Pod is currently running but excluded from serving upstream traffic.`,
    actionableTip: 'Inspect application health endpoint (/healthz) or increase probe initialDelaySeconds/timeout.',
    detail: `Readiness Failed: ${r}/${t} ready in '${name}'. Traffic blocked.`,
  };
}

function evictedIssue(pod: PodRow): PodIssue | undefined {
  if (pod.status !== 'Evicted') return undefined;
  const node = pod.nodeName ?? '';
  return {
    type: 'failed',
    badge: 'Evicted',
    severity: 'critical',
    title: 'Pod Evicted',
    rootCause: `Kubelet evicted this pod from host '${node}' due to disk pressure or node resource starvation.`,
    actionableTip: `Check disk capacity and node memory on '${node}' or relocate workloads.`,
    detail: `Evicted from node '${node}' due to host resource pressure.`,
  };
}

export function classifyPodIssue(pod: PodRow): PodIssue | undefined {
  const counts = readyCounts(pod.ready);
  if (pod.status === 'Running' && allReady(counts)) return undefined;
  const list = troubled(pod);
  return (
    oomIssue(pod, list) ??
    crashIssue(pod, list) ??
    imageIssue(pod, list) ??
    configIssue(pod, list) ??
    failedIssue(pod, list) ??
    unreadyIssue(pod, counts) ??
    evictedIssue(pod)
  );
}

const failingStatuses = new Set([
  'CrashLoopBackOff',
  'ImagePullBackOff',
  'ErrImagePull',
  'Error',
  'Failed',
  'Evicted',
  'OOMKilled',
  'ContainerCannotRun',
  'CreateContainerConfigError',
  'CreateContainerError',
  'InvalidImageName',
]);
const failingStateReasons = new Set([
  'CrashLoopBackOff',
  'ImagePullBackOff',
  'ErrImagePull',
  'OOMKilled',
  'CreateContainerConfigError',
  'CreateContainerError',
  'Error',
  'ContainerCannotRun',
]);
const failingWaitingReasons = new Set([
  'CrashLoopBackOff',
  'ImagePullBackOff',
  'ErrImagePull',
  'CreateContainerConfigError',
  'CreateContainerError',
  'ContainerCannotRun',
]);
const startingStatuses = new Set(['Pending', 'ContainerCreating', 'PodInitializing']);
const calmStatuses = new Set([
  'Running',
  'Completed',
  'Pending',
  'Succeeded',
  'ContainerCreating',
  'PodInitializing',
  'Terminating',
]);

export function isPodFailing(pod: PodRow): boolean {
  if (failingStatuses.has(pod.status)) return true;
  const counts = readyCounts(pod.ready);
  if (pod.status === 'Running' && allReady(counts)) return false;
  if (pod.status === 'Running' && counts.t > 0 && counts.r === 0) return true;
  const broken = troubled(pod).some(
    (c) =>
      failingStateReasons.has(c.stateReason ?? '') ||
      failingWaitingReasons.has(c.waitingReason ?? '') ||
      (c.state === 'Terminated' && nonZero(c.exitCode)),
  );
  if (broken) return true;
  if (!startingStatuses.has(pod.status) && classifyPodIssue(pod)?.severity === 'critical') return true;
  return !calmStatuses.has(pod.status);
}

export function isPodRunning(pod: PodRow): boolean {
  const { r, t } = readyCounts(pod.ready);
  return pod.status === 'Running' && !(t > 0 && r === 0) && !isPodFailing(pod);
}

export function isPodPending(pod: PodRow): boolean {
  return startingStatuses.has(pod.status) && !isPodFailing(pod);
}

// Which of the three a pod counts as, the failing rule applied once: the
// Pods screen's pills ask it of every pod of a first load.
export function podHealthClass(pod: PodRow): 'running' | 'pending' | 'failing' | undefined {
  if (isPodFailing(pod)) return 'failing';
  if (pod.status === 'Running') return 'running';
  return startingStatuses.has(pod.status) ? 'pending' : undefined;
}

export interface PodBadge {
  variant: 'healthy' | 'warning' | 'critical' | 'pending' | 'muted';
  label: string;
  pulse: boolean;
}

export function podStatusBadge(pod: PodRow): PodBadge {
  const { r, t } = readyCounts(pod.ready);
  const status = pod.status;
  if (status === 'Running' && t > 0 && r === 0)
    return { variant: 'critical', label: `Unready (${pod.ready})`, pulse: true };
  if (status === 'Running' && t > 0 && r < t)
    return { variant: 'warning', label: `Degraded (${pod.ready})`, pulse: false };
  if (status === 'Running') return { variant: 'healthy', label: status, pulse: false };
  if (startingStatuses.has(status)) return { variant: 'pending', label: status, pulse: true };
  if (status === 'Completed' || status === 'Succeeded') return { variant: 'muted', label: status, pulse: false };
  if (status === 'Terminating') return { variant: 'warning', label: status, pulse: true };
  return { variant: 'critical', label: status, pulse: true };
}
