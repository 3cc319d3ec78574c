import { describe, expect, it } from 'vitest';
import { sampleRow } from '../testing/samples';
import {
  automountText,
  configStorageTiles,
  instancesNamespace,
  instancesVersion,
  ruleLines,
  secretKeysHidden,
  subjectText,
  versionChipText,
} from './config-access-view';
import { directionVerdict, ingressBackendText, networkBadge, noRulesText, servicePortParts } from './network-view';
import { cronJobView, daemonSetView, jobView, replicaWorkloadView, type TileSpec } from './workload-view';

const tileOf = (tiles: TileSpec[], label: string) => tiles.find((t) => t.label === label);
const rowsOf = (rows: Array<[string, string]>) => Object.fromEntries(rows);

describe('workload views from engine rows', () => {
  it('a healthy deployment reads its summary, table and metadata', () => {
    const row = sampleRow('deployments.list', 'web');
    const view = replicaWorkloadView('Deployment', row);
    expect(view.badge).toBe('healthy');
    expect(view.summary).toBe('1/1 replicas ready, 1 up-to-date, 1 available');
    // The age is the engine's text at the run that wrote the sample.
    expect(view.table.cells).toEqual(['web', '1/1', '1', '1', row.age]);
    expect(rowsOf(view.metadata)).toMatchObject({
      Strategy: 'RollingUpdate',
      Revision: '1',
      'Observed Generation': '1/1',
      Images: '1',
    });
  });

  it('a deployment with 3 desired and 2 ready shows Ready in amber and 2/3', () => {
    const row = {
      ...sampleRow('deployments.list', 'web'),
      desiredReplicas: 3,
      readyReplicas: 2,
      unavailableReplicas: 1,
    };
    const view = replicaWorkloadView('Deployment', row);
    expect(tileOf(view.tiles, 'Ready')).toEqual({ label: 'Ready', value: 2, tone: 'warning' });
    expect(tileOf(view.tiles, 'Unavailable')?.tone).toBe('critical');
    expect(view.table.cells[1]).toBe('2/3');
  });

  it.each([
    ['solo', 'standalone', 0],
    ['web-75b95784fb', 'web', 1],
  ])('replica set %s is owned by %s with %i notes', (name, owner, notes) => {
    const view = replicaWorkloadView('ReplicaSet', sampleRow('replicasets.list', name));
    expect(rowsOf(view.metadata)['Owner Deployment']).toBe(owner);
    expect(view.notes).toHaveLength(notes);
  });

  it.each([
    ['Retain', undefined],
    [
      'Delete',
      'PVC retention policy deletes persistent volume claims when this StatefulSet is deleted or scaled down.',
    ],
  ])('a stateful set retaining claims on scale by %s notes %j', (policy, note) => {
    const row = { ...sampleRow('statefulsets.list', 'db'), persistentVolumeClaimRetentionWhenScaled: policy };
    const view = replicaWorkloadView('StatefulSet', row);
    expect(view.sections[0]?.note).toBe(note);
    expect(rowsOf(view.sections[0]!.rows)).toMatchObject({ 'PVC Templates': 'none', 'Max Unavailable': '-' });
    expect(rowsOf(view.metadata).Service).toBe('db');
  });

  it('a daemon set without node selector runs on all nodes and notes misscheduled pods', () => {
    const plain = daemonSetView(sampleRow('daemonsets.list', 'agent'));
    expect(rowsOf(plain.metadata)['Node Selector']).toBe('all nodes');
    expect(plain.notes).toEqual([]);
    const row = { ...sampleRow('daemonsets.list', 'agent'), numberMisscheduled: 2, nodeSelector: { disk: 'ssd' } };
    const view = daemonSetView(row);
    expect(view.notes).toEqual(['2 daemon pod(s) are running on nodes that should not run this DaemonSet.']);
    expect(tileOf(view.tiles, 'Misscheduled')?.tone).toBe('critical');
    expect(rowsOf(view.metadata)['Node Selector']).toBe('disk=ssd');
  });

  it('a running job shows its deadline as "-" and its owner as manual', () => {
    // The sample's job may have finished by the time the contract run read it.
    const { completionTime: _done, conditions: _conditions, ...job } = sampleRow('jobs.list', 'migrate');
    const view = jobView({ ...job, status: 'Running', completions: '0/1', active: 1, succeeded: 0, failed: 0 });
    expect(view.badge).toBe('pending');
    expect(view.summary).toBe('0/1 completions, 1 active, 0 failed');
    expect(tileOf(view.tiles, 'Active')?.tone).toBe('warning');
    expect(rowsOf(view.metadata)).toMatchObject({
      'Owner CronJob': 'manual',
      'Active Deadline': '-',
      'TTL After Finished': '-',
      'Completion Time': '-',
      Suspend: 'No',
    });
  });

  it('a cron job template without a backoff limit reads "not set"', () => {
    const view = cronJobView(sampleRow('cronjobs.list', 'backup'));
    expect(view.summary).toBe('0 0 1 1 * · 0 active · scheduling');
    expect(rowsOf(view.sections[0]!.rows)).toMatchObject({ 'Backoff Limit': 'not set', 'Active Deadline': 'not set' });
    expect(rowsOf(view.metadata)).toMatchObject({ 'Time Zone': 'controller default', 'Last Schedule': '-' });
    expect(tileOf(view.tiles, 'Job Parallelism')?.value).toBe(1);
    const suspended = cronJobView({ ...sampleRow('cronjobs.list', 'backup'), suspend: true, status: 'Suspended' });
    expect(suspended.badge).toBe('warning');
    expect(suspended.summary.endsWith('· suspended')).toBe(true);
    expect(suspended.table.cells[2]).toBe('Yes');
  });
});

describe('networking texts', () => {
  it.each([
    [{ port: 80, protocol: 'TCP', targetPort: '8080' }, ['TCP', 'target: 8080']],
    [{ port: 80, targetPort: '0' }, ['TCP']],
    [{ port: 53, protocol: 'UDP', name: 'dns', nodePort: 30053 }, ['UDP', '(dns)', 'nodePort 30053']],
  ])('service port %j reads %j', (port, parts) => expect(servicePortParts(port)).toEqual(parts));

  it.each([
    ['Active', 'healthy'],
    ['No Endpoints', 'warning'],
    ['Not Programmed', 'critical'],
    ['Ingress', 'muted'],
  ])('status %s is %s', (status, variant) => expect(networkBadge(status)).toBe(variant));

  it.each([
    [{ serviceName: 'web', servicePort: '80' }, '→ web:80'],
    [{}, '→ ?:?'],
  ])('path backend %j reads %s', (path, text) => expect(ingressBackendText(path)).toBe(text));

  it.each([
    ['web:80', 'No routing rules. Default backend: web:80.'],
    ['', 'No routing rules. No default backend configured.'],
  ])('an ingress without paths and default backend %j', (backend, text) => expect(noRulesText(backend)).toBe(text));

  it('a deny-all ingress policy denies ingress and does not evaluate egress', () => {
    const row = sampleRow('networkpolicies.list', 'deny-all');
    expect(directionVerdict(row, 'ingress')).toMatchObject({
      badge: 'deny',
      line: 'Deny all traffic',
      verdict: 'Deny',
      explanation: 'Ingress is selected and no rules allow traffic, so all ingress is denied for the selected pods.',
    });
    expect(directionVerdict(row, 'egress')).toMatchObject({
      badge: 'N/A',
      line: 'Not selected',
      explanation: 'This policy does not evaluate egress traffic.',
    });
  });

  it.each([
    [1, '1 allow', '1 rule set', '1 allowed rule set'],
    [2, '2 allow', '2 rule sets', '2 allowed rule sets'],
  ])('%i egress rules read %s, %s, %s', (n, badge, line, summary) => {
    const details = Array.from({ length: n }, (_, i) => ({ peers: [`pod: app=${i}`], ports: ['TCP/53'] }));
    const row = { ...sampleRow('networkpolicies.list'), policyTypes: ['Egress'], egressDetails: details };
    expect(directionVerdict(row, 'egress')).toMatchObject({ badge, line, summary, verdict: 'Allow' });
  });
});

describe('configuration and access texts', () => {
  it('a config map reads its keys and size', () => {
    expect(configStorageTiles('ConfigMap', sampleRow('configmaps.list', 'settings'))).toEqual([
      { label: 'Data keys', value: '1 data, 0 binary' },
      { label: 'Size', value: '12 B' },
      { label: 'Immutable', value: 'No' },
    ]);
  });

  it('a metadata-only secret hides its key names and its immutability', () => {
    const row = { ...sampleRow('secrets.list', 'token'), dataKeyCount: 3 };
    expect(secretKeysHidden(row)).toBe(true);
    expect(configStorageTiles('Secret', row)).toEqual([
      { label: 'Type', value: 'Opaque' },
      { label: 'Keys', value: '3' },
      { label: 'Size', value: '—' },
      { label: 'Immutable', value: 'Unknown' },
    ]);
    expect(secretKeysHidden({ ...row, keys: ['a'] })).toBe(false);
  });

  it('a volume and a storage class read their tiles', () => {
    expect(configStorageTiles('PersistentVolume', sampleRow('persistentvolumes.list'))).toContainEqual({
      label: 'Access modes',
      value: 'ReadWriteOnce',
    });
    expect(configStorageTiles('StorageClass', sampleRow('storageclasses.list'))).toContainEqual({
      label: 'Allow expansion',
      value: 'No',
    });
  });

  it.each([
    [undefined, 'Default'],
    [true, 'Enabled'],
    [false, 'Disabled'],
  ])('automount %j reads %s', (automount, text) =>
    expect(automountText({ ...sampleRow('serviceaccounts.list', 'builder'), automount })).toBe(text),
  );

  it.each([
    [{ verbs: ['get'], resources: ['pods'], apiGroups: ['', 'apps'] }, ['get', 'pods', '"", apps']],
    [{ verbs: ['list'], resources: ['pods'], apiGroups: [''] }, ['list', 'pods', '""']],
    [{ verbs: ['get'], nonResourceURLs: ['/healthz'], apiGroups: [] }, ['get', '/healthz', '—']],
    [{}, ['—', '—', '—']],
  ])('rule %j reads %j', (rule, values) => {
    expect(ruleLines(rule).map(([, v]) => v)).toEqual(values);
  });

  it.each([
    [{ kind: 'ServiceAccount', name: 'builder', namespace: 'ci' }, 'ServiceAccount:builder/ci'],
    [{ kind: 'Group', name: 'system:masters' }, 'Group:system:masters'],
  ])('subject %j reads %s', (subject, text) => expect(subjectText(subject)).toBe(text));

  it.each([
    [
      [
        { name: 'v1alpha1', served: false, storage: false },
        { name: 'v1beta1', served: true },
        { name: 'v1', served: true, storage: true },
      ],
      'v1',
    ],
    [
      [
        { name: 'v1alpha1', served: false },
        { name: 'v1beta1', served: true },
      ],
      'v1beta1',
    ],
    [[{ name: 'v0', served: false }], 'v0'],
    [[], undefined],
  ])('versions %j list instances through %j', (versions, version) => expect(instancesVersion(versions)).toBe(version));

  it.each([
    [{ name: 'v1', served: true, storage: true }, 'v1 · storage'],
    [{ name: 'v1alpha1', served: false }, 'v1alpha1 · unserved'],
  ])('version chip %j', (v, text) => expect(versionChipText(v)).toBe(text));

  it.each([
    ['Namespaced', 'shop', 'shop'],
    ['Namespaced', 'all', ''],
    ['Cluster', 'shop', ''],
  ])('a %s resource with namespace %s is listed in %j', (scope, ns, sent) =>
    expect(instancesNamespace(scope, ns)).toBe(sent),
  );
});
