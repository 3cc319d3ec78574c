// The engine's own replies, written by its integration test into
// contract/samples, pass the interface's reply checks, and the store reads
// them into the state the views show.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { mockAnswer } from '@/lib/ipc/mock-table';
import { ruleRow } from '@/features/permissions/lib/permission-texts';
import {
  checkReply,
  type ClusterOverviewResult,
  type DriftReport,
  type EffectivePermissions,
  type FleetOverview,
} from './index';
import { replyChecks, type MethodName } from './methods';

const folder = path.resolve(__dirname, '../../contract/samples');
const samples = new Map(
  readdirSync(folder)
    .filter((name) => name.endsWith('.json'))
    .map((name) => {
      const sample = JSON.parse(readFileSync(path.join(folder, name), 'utf8')) as { method: string; result: unknown };
      return [sample.method, sample.result] as const;
    }),
);

// Methods whose reply the shared test cluster cannot give without disturbing
// other tests: the Gateway API view of one object needs the Gateway API's
// definitions installed, which the Gateway API tests install and remove.
const UNSAMPLED = new Set<MethodName>(['gatewayresources.yaml']);

describe('engine reply samples', () => {
  it('exist for every method the interface calls', () => {
    const missing = (Object.keys(replyChecks) as MethodName[]).filter((m) => !samples.has(m) && !UNSAMPLED.has(m));
    expect(missing).toEqual([]);
  });

  it('name no method the interface does not call', () => {
    expect([...samples.keys()].filter((m) => !(m in replyChecks))).toEqual([]);
  });

  it.each([...samples.keys()].filter((m) => m in replyChecks))('%s passes its check', (method) => {
    expect(() => checkReply(method as MethodName, samples.get(method))).not.toThrow();
  });

  it('the list samples hold rows keyed by namespace and name', () => {
    const pods = samples.get('pods.list') as { items: Array<{ name: string; namespace: string; status: string }> };
    expect(pods.items.length).toBeGreaterThan(0);
    expect(pods.items[0]).toMatchObject({ namespace: 'contract-samples', status: expect.any(String) });
  });
});

describe('reply checks', () => {
  it.each([
    ['pods.list', { items: {} }, 'items is not a list'],
    ['pods.list', { items: [{ namespace: 'n' }] }, 'items[0]: name is not a string'],
    ['clusters.listContexts', { contexts: [] }, 'currentContext is not a string'],
    [
      'clusters.diagnose',
      { clusterId: 'a', status: 'connected', latencyMs: 1, stages: { tls: { name: 'tls' } } },
      'stages.tls: passed is not a boolean',
    ],
    ['clusters.importKubeconfig', 'ok', 'the reply is not an object'],
    [
      'clusters.overview',
      { unread: [{ name: 'nodes', message: 'nodes is forbidden' }] },
      'unread[0]: code is not a string',
    ],
    ['clusters.overview', { stale: 'yes' }, 'stale is not a boolean'],
    ['networking.counts', { unread: {} }, 'unread is not a list'],
  ] as const)('%s rejects %j', (method, reply, problem) => {
    expect(() => checkReply(method, reply)).toThrow(`Unexpected reply to '${method}': ${problem}`);
  });

  it.each([
    ['clusters.diagnose', null],
    ['pods.list', { items: null }],
    ['deployments.yaml', {}],
    [
      'clusters.overview',
      {
        unread: [{ name: 'nodes', code: 'K8S_FORBIDDEN', message: 'nodes is forbidden' }],
        stale: true,
        cachedAt: '2026-01-01T10:00:00+01:00',
        staleReason: 'connection refused',
      },
    ],
    ['networking.counts', { services: 2, unread: [{ name: 'secrets', code: 'K8S_FORBIDDEN', message: 'forbidden' }] }],
  ] as const)('%s admits %j', (method, reply) => {
    expect(() => checkReply(method, reply)).not.toThrow();
  });
});

// Demonstration builds have no stream server, so their handshake gives nothing.
describe('mock answers of demonstration builds', () => {
  it.each((Object.keys(replyChecks) as MethodName[]).filter((m) => m !== 'handshake'))(
    '%s passes its check',
    (method) => {
      expect(() => checkReply(method, mockAnswer!(method, {}))).not.toThrow();
    },
  );
});

describe('overview sample', () => {
  it("gives a namespace's overview the node's own pods with the namespace's share beside them", () => {
    const overview = samples.get('clusters.overview') as ClusterOverviewResult;
    expect(overview.namespace).toBe('contract-samples');
    const nodes = overview.nodes ?? [];
    expect(nodes.length).toBeGreaterThan(0);
    for (const node of nodes) {
      expect(node.namespacePods).toBeTypeOf('number');
      expect(node.namespacePods!).toBeLessThanOrEqual(node.activePods ?? 0);
    }
    expect(typeof overview.unhealthyPods).toBe('number');
  });
});

describe('operations samples', () => {
  it('read as the operations screens read them', () => {
    const fleet = samples.get('clusters.fleetOverview') as FleetOverview;
    // The local cluster is reached; whether it is healthy or degraded depends
    // on what other tests run on it at that moment.
    const local = fleet.clusters![0]!;
    expect(local.contextName).toBe('lumavane-admin');
    expect(['healthy', 'degraded']).toContain(local.status);
    expect(fleet.totals.total).toBe(fleet.clusters?.length);
    expect(fleet.totals[local.status as 'healthy' | 'degraded']).toBe(1);
    // Each cluster is counted once: the totals are the counted rows' figures.
    const counted = fleet.clusters!.filter((c) => c.countedInTotals);
    expect(fleet.totals.clusters).toBe(counted.length);
    expect(fleet.totals.totalPods).toBe(counted.reduce((sum, c) => sum + c.totalPods, 0));
    expect(fleet.totals.unhealthyPods).toBe(counted.reduce((sum, c) => sum + (c.unhealthyPods ?? 0), 0));
    const drift = samples.get('gitops.scan') as DriftReport;
    expect(drift.resources?.map((r) => [r.kind, r.name, r.status])).toEqual([['ConfigMap', 'settings', 'changed']]);
    const effective = samples.get('access.effective') as EffectivePermissions;
    expect(effective.clusterRules?.map(ruleRow)[0]?.scope).toMatch(/^Cluster · ClusterRoleBinding /);
  });
});
