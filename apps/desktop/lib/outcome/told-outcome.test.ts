import { describe, expect, it } from 'vitest';
import type { ClusterOverviewResult, DiagnosticResult } from '@/lib/engine-api';
import {
  clusterStateRefreshed,
  connectionTested,
  listRefreshed,
  overviewRefreshed,
  probesRetried,
  retried,
  telemetryUpdated,
  type ToldOutcome,
} from './told-outcome';

const connected: DiagnosticResult = {
  clusterId: 'c',
  status: 'connected',
  latencyMs: 9,
  stages: { network: { name: 'network', passed: true, message: 'ok', latencyMs: 1 } },
};
const degraded: DiagnosticResult = { ...connected, status: 'degraded' };
const silent: DiagnosticResult = {
  clusterId: 'c',
  status: 'offline',
  latencyMs: 0,
  stages: { network: { name: 'network', passed: false, message: 'no answer within 5 s', latencyMs: 5000 } },
  remediation: 'Check the VPN',
};
const refusedOnly: DiagnosticResult = {
  clusterId: 'c',
  status: 'offline',
  latencyMs: 0,
  stages: {},
  remediation: 'Check the VPN',
};

const fresh = { overview: { totalPods: 3 } as unknown as ClusterOverviewResult };
const stale = {
  overview: {
    totalPods: 3,
    stale: true,
    cachedAt: 'not a time',
    staleReason: 'failed to list nodes: context deadline exceeded',
  } as unknown as ClusterOverviewResult,
};
const forbiddenParts = {
  overview: {
    unread: [{ name: 'nodes', code: 'K8S_FORBIDDEN', message: 'nodes is forbidden' }],
  } as unknown as ClusterOverviewResult,
};
const timedOutPart = {
  overview: {
    unread: [{ name: 'events', code: 'TIMEOUT', message: 'context deadline exceeded' }],
  } as unknown as ClusterOverviewResult,
};
const noOverview = { overview: null, error: { message: 'Unable to reach the Lumavane engine: Failed to fetch' } };
const reachable = { reachable: true, reason: '' };
const notAnswering = { reachable: false, reason: 'no answer within 5 s' };
const ok = { ok: true } as const;
const podsFailed = { ok: false, message: 'Failed to list pods: connection refused' } as const;

const success = (text: string): ToldOutcome => ({ tone: 'success', text });
const error = (text: string): ToldOutcome => ({ tone: 'error', text });

// Every success text the interface toasts after a read, and the answers it needs.
describe('a success is told only for the answers it stands for', () => {
  it.each<[string, () => ToldOutcome, ToldOutcome]>([
    [
      'Overview Refresh: connected, a fresh overview',
      () => overviewRefreshed({ diagnosis: connected, overview: fresh, reach: reachable }),
      success('Telemetry refreshed!'),
    ],
    [
      'Overview Refresh: a refusal of the identity is no failure of the read',
      () => overviewRefreshed({ diagnosis: degraded, overview: forbiddenParts, reach: null }),
      success('Telemetry refreshed!'),
    ],
    [
      'Overview Refresh during an outage: the cached overview and the silence',
      () => overviewRefreshed({ diagnosis: silent, overview: stale, reach: notAnswering }),
      error(
        'Failed to refresh cluster telemetry: the cluster is not answering (no answer within 5 s); ' +
          'the overview shown is the one read at not a time (failed to list nodes: context deadline exceeded)',
      ),
    ],
    [
      'Overview Refresh: a diagnosis that passed, an overview given from the cache',
      () => overviewRefreshed({ diagnosis: connected, overview: stale, reach: reachable }),
      error(
        'Failed to refresh cluster telemetry: the overview shown is the one read at not a time ' +
          '(failed to list nodes: context deadline exceeded)',
      ),
    ],
    [
      'Overview Refresh: a part that timed out',
      () => overviewRefreshed({ diagnosis: connected, overview: timedOutPart, reach: reachable }),
      error('Failed to refresh cluster telemetry: could not read events (context deadline exceeded)'),
    ],
    [
      'Overview Refresh: no diagnosis, no overview',
      () => overviewRefreshed({ diagnosis: null, overview: noOverview, reach: null }),
      error(
        'Failed to refresh cluster telemetry: the connection test gave no answer; ' +
          'the overview could not be read (Unable to reach the Lumavane engine: Failed to fetch)',
      ),
    ],
    [
      'Refresh Resources: all four read',
      () =>
        clusterStateRefreshed({ diagnosis: connected, overview: fresh, pods: ok, namespaces: ok, reach: reachable }),
      success('Cluster state updated!'),
    ],
    [
      'Refresh Resources: pods and namespaces failed',
      () =>
        clusterStateRefreshed({
          diagnosis: connected,
          overview: fresh,
          pods: podsFailed,
          namespaces: { ok: false, message: 'timeout' },
          reach: reachable,
        }),
      error(
        'Failed to refresh cluster state: could not read pods (Failed to list pods: connection refused); ' +
          'could not read namespaces (timeout)',
      ),
    ],
    [
      'Refresh Resources: answers came, but the engine has since found the cluster silent',
      () =>
        clusterStateRefreshed({ diagnosis: connected, overview: fresh, pods: ok, namespaces: ok, reach: notAnswering }),
      error('Failed to refresh cluster state: the cluster is not answering (no answer within 5 s)'),
    ],
    [
      'notifications Refresh telemetry: overview and pods read',
      () => telemetryUpdated({ overview: fresh, pods: ok, reach: null }),
      success('Telemetry updated'),
    ],
    [
      'notifications Refresh telemetry: a cached overview',
      () => telemetryUpdated({ overview: stale, pods: ok, reach: null }),
      error(
        'Failed to refresh cluster telemetry: the overview shown is the one read at not a time ' +
          '(failed to list nodes: context deadline exceeded)',
      ),
    ],
    ['status bar test: degraded still reached', () => connectionTested(degraded), success('Telemetry refreshed')],
    [
      'status bar test: offline says why',
      () => connectionTested(silent),
      error('Connection test failed: the cluster could not be reached (no answer within 5 s)'),
    ],
    [
      'status bar test: offline with no failed stage gives the remediation',
      () => connectionTested(refusedOnly),
      error('Connection test failed: the cluster could not be reached (Check the VPN)'),
    ],
    ['connection panel retry: reached', () => probesRetried(connected), success('Health probes executed')],
    [
      'connection panel retry: probes ran but did not reach',
      () => probesRetried(silent),
      error('Cluster still unreachable: the cluster could not be reached (no answer within 5 s)'),
    ],
    ['list Refresh: read', () => listRefreshed('pod', ok), { tone: 'info', text: 'Refreshed pod telemetry' }],
    [
      'list Refresh: failed',
      () => listRefreshed('deployment', podsFailed),
      error('Could not refresh deployment telemetry: Failed to list pods: connection refused'),
    ],
    ['error card Retry: a read that came back', () => retried({ ok: true }), success('Retry command initiated')],
    [
      'error card Retry: a read that failed',
      () => retried(podsFailed),
      error('Retry failed: Failed to list pods: connection refused'),
    ],
  ])('%s', (_name, tell, expected) => {
    expect(tell()).toEqual(expected);
  });
});
