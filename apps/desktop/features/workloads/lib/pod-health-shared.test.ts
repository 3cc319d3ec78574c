// The engine's pod health rule and this one answer alike: the engine's own
// cases, each a pod as the API server gives it, made into the row the
// engine's pod summary sends, are failing exactly where the engine says.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { isPodFailing, podHealthClass, type PodRow } from './pod-health';

interface State {
  running?: object;
  waiting?: { reason?: string; message?: string };
  terminated?: { reason?: string; exitCode?: number; message?: string };
}
interface ContainerStatus {
  name: string;
  ready?: boolean;
  restartCount?: number;
  image?: string;
  state?: State;
  lastState?: State;
}
interface RawPod {
  metadata?: { name?: string; namespace?: string; deletionTimestamp?: string };
  spec?: { containers?: Array<{ name: string }>; nodeName?: string };
  status?: { phase?: string; reason?: string; containerStatuses?: ContainerStatus[] };
}
interface Case {
  label: string;
  failing: boolean;
  // What the pod counts as: "running", "pending", "failing" or "other".
  class: string;
  pod: RawPod;
}

const cases = JSON.parse(
  readFileSync(
    path.resolve(__dirname, '../../../../../engine/internal/cluster/summary/testdata/pod_health_cases.json'),
    'utf8',
  ),
) as Case[];

// The display status of the engine's pod row: terminating, else the first
// waiting or terminated reason of a container, else the phase.
function displayStatus(pod: RawPod): string {
  if (pod.metadata?.deletionTimestamp) return 'Terminating';
  for (const s of pod.status?.containerStatuses ?? []) {
    if (s.state?.waiting?.reason) return s.state.waiting.reason;
    if (s.state?.terminated?.reason) return s.state.terminated.reason;
  }
  return pod.status?.phase ?? '';
}

// The members of the engine's container row the rule reads.
function containerRow(s: ContainerStatus) {
  const state = s.state ?? {};
  const row: Record<string, unknown> = {
    name: s.name,
    image: s.image ?? '',
    ready: s.ready ?? false,
    restartCount: s.restartCount ?? 0,
    state: state.running ? 'Running' : state.waiting ? 'Waiting' : state.terminated ? 'Terminated' : 'Unknown',
  };
  if (state.waiting) {
    row.stateReason = state.waiting.reason ?? '';
    row.waitingReason = state.waiting.reason ?? '';
    row.waitingMessage = state.waiting.message ?? '';
  } else if (state.terminated) {
    row.stateReason = state.terminated.reason ?? '';
  }
  if (s.lastState?.terminated) {
    row.exitCode = s.lastState.terminated.exitCode ?? 0;
    row.lastTerminatedReason = s.lastState.terminated.reason ?? '';
    row.lastTerminatedMessage = s.lastState.terminated.message ?? '';
  }
  return row;
}

function rowOf(pod: RawPod): PodRow {
  const statuses = pod.status?.containerStatuses ?? [];
  const ready = statuses.filter((s) => s.ready).length;
  return {
    name: pod.metadata?.name ?? 'p',
    namespace: pod.metadata?.namespace ?? 'default',
    nodeName: pod.spec?.nodeName ?? '',
    status: displayStatus(pod),
    ready: `${ready}/${pod.spec?.containers?.length ?? 0}`,
    containers: statuses.map(containerRow) as unknown as PodRow['containers'],
  };
}

describe("the engine's pod health cases", () => {
  it('hold both a failing and a healthy pod', () => {
    expect(cases.some((c) => c.failing)).toBe(true);
    expect(cases.some((c) => !c.failing)).toBe(true);
  });

  it.each(cases.map((c) => [c.label, c] as const))('%s', (_, c) => {
    expect(isPodFailing(rowOf(c.pod))).toBe(c.failing);
    // Counted where the overview and the fleet count it.
    expect(podHealthClass(rowOf(c.pod)) ?? 'other').toBe(c.class);
  });
});
