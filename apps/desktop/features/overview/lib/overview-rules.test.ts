import { describe, expect, it } from 'vitest';
import type { OverviewNode, PodSummary } from '@/lib/engine-api';
import { diagnosis } from '@/stores/cluster/testing/fixtures';
import { stageRows } from './diagnostic-stages';
import { gradientId, nodeFigures, recordSamples, requestedText, smoothPath, spanText, valueY } from './node-history';
import {
  effectiveMode,
  entryNamespace,
  kindHealth,
  namespaceCount,
  nodePodCounts,
  scopedPods,
  tileFigures,
} from './overview-rules';
import {
  emptyHeading,
  eventSource,
  eventsInWindow,
  findPod,
  looksLikeFailure,
  objectOf,
  podNameOf,
  relativeTime,
} from './warning-events';

const now = Date.parse('2026-01-10T12:00:00Z');
const ago = (ms: number) => new Date(now - ms).toISOString();
const pod = (namespace: string, name: string, nodeName = '') =>
  ({ namespace, name, nodeName, status: 'Running' }) as PodSummary;

describe('warning events', () => {
  it('keeps the window, newest first, with untimed events last', () => {
    const events = [
      { reason: 'old', lastTimestamp: ago(2 * 86_400_000) },
      { reason: 'none' },
      { reason: 'hour', lastTimestamp: ago(3_000_000) },
      { reason: 'bad', lastTimestamp: 'not a time' },
      { reason: 'new', lastTimestamp: ago(60_000) },
    ];
    expect(eventsInWindow(events, '1h', now).map((e) => e.reason)).toEqual(['new', 'hour', 'none', 'bad']);
    expect(eventsInWindow(events, 'all', now).map((e) => e.reason)).toEqual(['new', 'hour', 'old', 'none', 'bad']);
    const stale = [1, 2, 3].map((d) => ({ reason: `r${d}`, lastTimestamp: ago((d + 1) * 86_400_000) }));
    expect(eventsInWindow(stale, '24h', now)).toEqual([]);
  });

  it.each([
    [{ reason: 'FailedMount' }, true],
    [{ reason: 'Unhealthy', message: 'Readiness probe failed' }, true],
    [{ reason: 'CrashLoop' }, true],
    [{ reason: 'BackOff', message: 'Back-off pulling image' }, false],
    [{ reason: 'X', message: 'BackOff restarting' }, true],
  ])('%j looks like a failure: %s', (event, failure) => {
    expect(looksLikeFailure(event)).toBe(failure);
  });

  it.each([
    [undefined, '-'],
    ['yesterday-ish', 'yesterday-ish'],
    [ago(59_000), 'Just now'],
    [ago(5 * 60_000), '5m ago'],
    [ago(3 * 3_600_000), '3h ago'],
    [ago(30 * 3_600_000), 'Yesterday'],
    [ago(3 * 86_400_000), '3d ago'],
  ])('%s reads %s', (time, text) => {
    expect(relativeTime(time, now)).toBe(text);
  });

  it.each([
    [{ involvedObjectKind: 'Pod', involvedObjectName: 'web-1' }, 'web-1'],
    [{ involvedObjectName: 'web-2' }, 'web-2'],
    [{ message: 'container in pod "web-7d9f" failed' }, 'web-7d9f'],
    [{ message: 'see pod/db-0 now' }, 'db-0'],
    [{ message: 'Pod:cache-1 evicted' }, 'cache-1'],
    [{ source: 'pod/agent-x' }, 'agent-x'],
    [{ involvedObjectKind: 'Deployment', involvedObjectName: 'api', message: 'scaled' }, 'api'],
    [{ message: 'nothing here' }, undefined],
  ])('%j names %s', (event, name) => {
    expect(podNameOf(event)).toBe(name);
  });

  it.each([
    [{ reportingComponent: 'default-scheduler', source: '' }, 'default-scheduler'],
    [{ reportingComponent: 'default-scheduler', source: 'kubelet' }, 'default-scheduler'],
    [{ source: 'kubelet' }, 'kubelet'],
    [{ source: '', reportingComponent: '' }, ''],
  ])('%j is reported by "%s"', (event, source) => {
    expect(eventSource(event)).toBe(source);
  });

  it.each([
    [{ involvedObjectKind: 'Deployment', involvedObjectName: 'api' }, 'deployment/api'],
    [{ involvedObjectKind: 'Pod', involvedObjectName: 'web-1' }, 'pod/web-1'],
    [{ involvedObjectKind: 'Node', involvedObjectName: 'worker-2' }, 'node/worker-2'],
    [{ message: 'Back-off restarting failed container in pod web-7' }, 'pod/web-7'],
    [{ message: 'nothing here' }, undefined],
  ])('%j is about %s', (event, object) => {
    expect(objectOf(event)).toBe(object);
  });

  it("matches a controller's pods by the name it gives, not by any name holding the text", () => {
    const pods = [pod('a', 'rapid-5f6'), pod('b', 'api-7d9f-x2'), pod('a', 'api-1')];
    expect(findPod(pods, 'api', 'a')?.name).toBe('api-1');
    expect(findPod(pods, 'api', 'c')?.name).toBe('api-7d9f-x2');
    expect(findPod([pod('a', 'rapid-5f6')], 'api', undefined)).toBeUndefined();
  });

  it.each([
    ['24h', false, '0 Warning Events in Past 24 Hours'],
    ['1h', false, '0 Warning Events in Past Hour'],
    ['all', true, '0 Warning Events in prod'],
    ['all', false, '0 Warning Events Recorded'],
  ] as const)('empty %s scoped=%s', (window, scoped, text) => {
    expect(emptyHeading(window, scoped, 'prod')).toBe(text);
  });
});

describe('overview figures', () => {
  const o = { cpuPercent: 40, cpuUsagePercent: 12, allocatedCpuCores: 4, usedCpuCores: 1.2, memoryPercent: 55.55 };
  it('shows requests in allocation mode and in a namespace scope, usage otherwise', () => {
    expect(tileFigures(o, 'usage', false)).toMatchObject({ cpuPercent: 12, cpuCores: 1.2 });
    expect(tileFigures(o, 'allocation', false)).toMatchObject({ cpuPercent: 40, cpuCores: 4 });
    expect(tileFigures(o, 'usage', true)).toMatchObject({ cpuPercent: 40, cpuCores: 4 });
    expect(effectiveMode('usage', false)).toBe('allocation');
    expect(effectiveMode('usage', true)).toBe('usage');
  });

  it('scopes pods ignoring case and counts the nodes hosting them', () => {
    const pods = [pod('Prod', 'a', 'n1'), pod('prod', 'b', ' n1 '), pod('prod', 'c', ''), pod('dev', 'd', 'n2')];
    const scoped = scopedPods(pods, 'prod');
    expect(scoped).toHaveLength(3);
    expect([...nodePodCounts(scoped)]).toEqual([['n1', 2]]);
    expect(scopedPods(pods, 'all')).toHaveLength(4);
    expect(namespaceCount(['all', 'default', 'prod'])).toBe(2);
  });

  it.each([
    ['prod/db (1/3)', 'prod'],
    ['/db (0/1)', 'default'],
  ])('unready entry %s belongs to %s', (entry, ns) => {
    expect(entryNamespace(entry)).toBe(ns);
  });

  it('reads a missing kind as healthy and rounds the percentage', () => {
    expect(kindHealth(undefined)).toEqual({ total: 0, ready: 0, degraded: 0, percent: 100 });
    expect(kindHealth({ total: 3, ready: 2, degraded: 1 }).percent).toBe(67);
  });
});

describe('node history', () => {
  const node = (name: string, cpuPercent: number): OverviewNode => ({
    name,
    status: 'Ready',
    cpuPercent,
    memoryPercent: 20,
    cpuAllocated: '750m (37%)',
    memoryAllocated: '1Gi (20%)',
  });

  it('holds only the samples really taken, inside the 15-minute window', () => {
    let h = recordSamples(new Map(), [node('a', 10)], 0, false);
    expect(h.get('a')).toHaveLength(1);
    expect(spanText(h.get('a')!)).toBe('1 sample');
    h = recordSamples(h, [node('a', 30), node('b', 5)], 90_000, false);
    expect(h.get('a')!.map((s) => s.cpu)).toEqual([10, 30]);
    expect(spanText(h.get('a')!)).toBe('2 samples over 1m 30s');
    h = recordSamples(h, [node('b', 6)], 17 * 60_000, false);
    expect(h.has('a')).toBe(false);
    expect(h.get('b')!.map((s) => s.cpu)).toEqual([6]);
  });

  it('uses live figures only in usage mode and when the node has them', () => {
    const live = { ...node('a', 10), cpuUsage: '120m', cpuUsagePercent: 6 };
    expect(nodeFigures(live, true)).toMatchObject({ cpu: 6, cpuText: '120m', ram: 20, ramText: '1Gi', liveRam: false });
    expect(nodeFigures(live, false)).toMatchObject({ cpu: 10, cpuText: '750m' });
    expect(requestedText(undefined)).toBe('0');
  });

  it('draws a curve through the points and strips the name for gradient ids', () => {
    expect(smoothPath([{ x: 24, y: 72 }])).toBe('M24.0,72.0');
    expect(
      smoothPath([
        { x: 24, y: 72 },
        { x: 74, y: 6 },
      ]),
    ).toBe('M24.0,72.0 C32.3,61.0 65.7,17.0 74.0,6.0');
    expect([valueY(0), valueY(100), valueY(150)]).toEqual([72, 6, 6]);
    expect(gradientId('cpu', 'ip-10.0.0.1.ec2')).toBe('chart-cpu-ip-10001ec2');
  });
});

describe('diagnostic stages', () => {
  it('counts stages the engine never reached as not passed', () => {
    const failed = {
      ...diagnosis('dev', 'offline'),
      stages: { network: { name: 'network', passed: false, message: 'dial tcp: refused', latencyMs: 0 } },
    };
    const rows = stageRows(failed);
    expect(rows.map((r) => r.passed)).toEqual([false, false, false, false]);
    expect(rows[0]).toMatchObject({ message: 'dial tcp: refused', latency: '-' });
    expect(stageRows(null).every((r) => !r.passed)).toBe(true);
  });

  it('reads latencies and the access chip', () => {
    const ok = diagnosis('dev');
    const rows = stageRows({
      ...ok,
      stages: {
        ...ok.stages,
        tls: { ...ok.stages.tls, latencyMs: 0 },
        authentication: { name: 'authentication', passed: true, message: '', latencyMs: 1 },
      },
    });
    expect(rows.map((r) => r.passed)).toEqual([true, true, true, true]);
    expect(rows[2]!.latency).toBeNull();
    expect(rows[1]!.message).toBe('Credentials parsed and validated.');
    expect(rows[3]!.chip?.text).toBe('ClusterAdmin');
    expect(stageRows(diagnosis('dev', 'degraded', false))[3]!.chip?.text).toBe('Scoped');
  });
});
