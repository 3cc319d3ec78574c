// What the Pods screen derives from the pod list: the node match, the pill
// base (namespace, node, label filter), the search over name, namespace,
// node and IP, and the sort with failing pods first under "failing".

import type { PodSummary } from '@/lib/engine-api';
import { compareText, directed, namespaceScope, type PipelineSpec, type SortDirection } from '@/features/list-frame';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import { classifyPodIssue, matchesLabelSelector, podHealthClass } from './pod-health';

export type PodSortField = 'name' | 'namespace' | 'status' | 'restarts' | 'node' | 'age';

export interface PodFilters {
  namespace: string;
  node: string | null;
  label: string | null;
  search: string;
  statusFilter: string;
  sort: { field: PodSortField; direction: SortDirection };
}

// A short host name matches its fully qualified name both ways.
export function nodeMatches(nodeName: string | undefined, filter: string): boolean {
  if (!nodeName) return false;
  const a = nodeName.trim().toLowerCase();
  const b = filter.trim().toLowerCase();
  return a === b || a.startsWith(`${b}.`) || b.startsWith(`${a}.`);
}

const labelsOf = (pod: PodSummary) => pod.labels as Record<string, string> | undefined;
const text = (value: unknown) => (typeof value === 'string' ? value : '');

const byField: Record<PodSortField, (a: PodSummary, b: PodSummary) => number> = {
  name: (a, b) => compareText(a.name, b.name),
  namespace: (a, b) => compareText(a.namespace, b.namespace),
  status: (a, b) => compareText(a.status, b.status),
  restarts: (a, b) => a.restarts - b.restarts,
  node: (a, b) => compareText(a.nodeName ?? '', b.nodeName ?? ''),
  age: (a, b) => {
    const x = text(a.creationTimestamp);
    const y = text(b.creationTimestamp);
    return x < y ? -1 : x > y ? 1 : 0;
  },
};

const critical = (pod: PodSummary) => classifyPodIssue(pod)?.severity === 'critical';

type PodPill = ReturnType<typeof podHealthClass>;

// The pills of one row are asked one after another, so the last row's
// class is kept: each pod is classed once, not once a pill.
function podPills(): Record<'running' | 'pending' | 'failing', (pod: PodSummary) => boolean> {
  let last: PodSummary | undefined;
  let pill: PodPill;
  const of = (pod: PodSummary): PodPill => {
    if (pod !== last) {
      last = pod;
      pill = podHealthClass(pod);
    }
    return pill;
  };
  return {
    running: (pod) => of(pod) === 'running',
    pending: (pod) => of(pod) === 'pending',
    failing: (pod) => of(pod) === 'failing',
  };
}

export function podPipelineSpec(f: PodFilters): PipelineSpec<PodSummary> {
  const inNamespace = namespaceScope(f.namespace);
  const { node, label } = f;
  const onNode = (pod: PodSummary) => node === null || nodeMatches(pod.nodeName, node);
  const inBase = (pod: PodSummary) =>
    inNamespace(pod.namespace) && onNode(pod) && (label === null || matchesLabelSelector(labelsOf(pod), label));
  // Lowered, not trimmed: a trailing blank is part of what is looked for.
  const needle = f.search.trim() === '' ? '' : f.search.toLowerCase();
  const passes = (pod: PodSummary) =>
    needle === '' ||
    [pod.name, pod.namespace, pod.nodeName, text(pod.ip)].some((v) => (v ?? '').toLowerCase().includes(needle));
  let compare = directed(byField[f.sort.field], f.sort.direction);
  if (f.statusFilter === 'failing' && f.sort.field === 'name') {
    const within = compare;
    compare = (a, b) => Number(critical(b)) - Number(critical(a)) || within(a, b);
  }
  const pill = podPills();
  return {
    keyOf: namespacedKey,
    namespaceOf: (pod) => pod.namespace,
    counts: { footerBase: (pod) => inNamespace(pod.namespace) && onNode(pod) },
    inBase,
    pills: [
      { id: 'all' },
      { id: 'running', matches: pill.running },
      { id: 'pending', matches: pill.pending },
      { id: 'failing', matches: pill.failing },
    ],
    statusFilter: f.statusFilter,
    passes,
    compare,
  };
}
