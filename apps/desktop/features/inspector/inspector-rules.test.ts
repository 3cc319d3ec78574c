import { describe, expect, it, vi } from 'vitest';
import { KeyedRows } from '@/stores/cluster/keyed-rows';
import { cachedPodManifest } from './lib/cached-pod-manifest';
import { overlayAboveDrawer } from './lib/escape-rules';
import { initialTab, inspectorTabs } from './lib/inspector-tabs';
import { inspectorYaml } from './lib/inspector-yaml';
import type { SelectedResource } from './lib/selected-resource';
import { statusTone } from './lib/status-tone';

const resource = (kind: string, data: Record<string, unknown> = {}, extra: Partial<SelectedResource> = {}) => ({
  kind,
  name: 'web',
  namespace: 'shop',
  status: 'Running',
  data,
  ...extra,
});
const tabIds = (r: SelectedResource, events = 0) => inspectorTabs(r, events).map((t) => t.id);

describe('inspector tab sets', () => {
  it.each([
    ['Node', []],
    ['ConfigMap', ['overview', 'edit', 'yaml']],
    ['StorageClass', ['overview', 'edit', 'yaml']],
    ['ServiceAccount', ['overview', 'edit', 'yaml']],
    ['CustomResourceDefinition', ['overview', 'instances', 'edit', 'yaml']],
    ['Deployment', ['overview', 'conditions', 'edit', 'yaml']],
    ['CronJob', ['overview', 'edit', 'yaml']],
    ['Service', ['overview', 'edit', 'yaml']],
    ['Pod', ['overview', 'diagnose', 'containers', 'conditions', 'events', 'edit', 'yaml']],
    ['Widget', ['overview', 'diagnose', 'containers', 'conditions', 'events', 'yaml']],
  ])('%s: %j', (kind, ids) => {
    expect(tabIds(resource(kind))).toEqual(ids);
  });

  it('counts containers, conditions and workload conditions; events only once some came back', () => {
    const pod = resource('Pod', { containers: [{}, {}], conditions: null });
    const counts = (events: number) => Object.fromEntries(inspectorTabs(pod, events).map((t) => [t.id, t.count]));
    expect(counts(0)).toMatchObject({ containers: 2, conditions: 0, events: undefined });
    expect(counts(3)).toMatchObject({ events: 3 });
    // A pod with no container status yet counts the containers of its spec.
    const pending = (ready: string) =>
      inspectorTabs(resource('Pod', { containers: null, ready }), 0).find((t) => t.id === 'containers')?.count;
    expect([pending('0/2'), pending('0/0'), pending('')]).toEqual([2, 0, 0]);
    const job = inspectorTabs(resource('Job', { conditions: [{ type: 'Complete' }] }), 0);
    expect(job.find((t) => t.id === 'conditions')?.count).toBe(1);
  });

  it.each([
    ['Node', 'edit', 'overview'],
    ['Deployment', 'edit', 'edit'],
    ['Secret', 'edit', 'edit'],
    ['Deployment', undefined, 'overview'],
    ['Widget', 'edit', 'overview'],
  ])('%s opened with initialTab %s starts on %s', (kind, asked, expected) => {
    expect(initialTab(resource(kind, {}, { initialTab: asked }))).toBe(expected);
  });
});

describe('status tag colours', () => {
  it.each([
    ['Running', 'green'],
    ['Programmed', 'green'],
    ['Available', 'amber'],
    ['Not Ready', 'amber'],
    ['Bound', 'grey'],
    ['Ingress + Egress', 'grey'],
    ['CrashLoopBackOff', 'red'],
    ['running', 'red'],
    ['constructor', 'red'],
  ])('%s is %s', (status, tone) => {
    expect(statusTone(status)).toBe(tone);
  });
});

describe('Escape above the drawer', () => {
  const none = {
    workloadAction: null,
    bulkWorkloadAction: null,
    logsModalPod: null,
    execModalPod: null,
    deleteConfirmPod: null,
    restartConfirmPod: null,
    bulkDeleteConfirmPods: null,
    bulkRestartConfirmPods: null,
    isEndpointModalOpen: false,
    isKubeconfigModalOpen: false,
    resourceEditorTarget: null,
    deleteResourceTarget: null,
  };
  const pod = { name: 'p', namespace: 'n' };
  it.each([
    ['nothing open', {}, false, false],
    ['the exec dialog', { execModalPod: pod }, false, true],
    ['an empty bulk delete', { bulkDeleteConfirmPods: [] }, false, false],
    ['a bulk restart of one pod', { bulkRestartConfirmPods: [pod] }, false, true],
    ['the endpoint dialog', { isEndpointModalOpen: true }, false, true],
    ['the delete dialog', { deleteResourceTarget: { name: 'x' } }, false, true],
    ['the command palette', {}, true, true],
  ])('%s', (_case, open, palette, blocked) => {
    expect(overlayAboveDrawer({ ...none, ...open } as never, palette)).toBe(blocked);
  });
});

describe('cached pod manifest', () => {
  it('rebuilds the manifest from the row, ending with its phase', () => {
    const row = {
      name: 'web-1',
      namespace: 'shop',
      status: 'Pending',
      nodeName: 'node-a',
      creationTimestamp: '2026-01-02T03:04:05Z',
      labels: { app: 'web' },
      annotations: { note: 'say "hi" \\o/' },
      containers: [
        {
          name: 'app',
          image: 'nginx:1',
          ports: [{ containerPort: 80, name: 'http', protocol: 'TCP' }],
          resources: { requests: { cpu: '100m' }, limits: { memory: '64Mi' } },
        },
      ],
      ip: '10.0.0.9',
      qosClass: 'Burstable',
    };
    expect(cachedPodManifest(row).split('\n')).toEqual([
      'apiVersion: v1',
      'kind: Pod',
      'metadata:',
      '  name: web-1',
      '  namespace: shop',
      '  creationTimestamp: "2026-01-02T03:04:05Z"',
      '  labels:',
      '    app: "web"',
      '  annotations:',
      '    note: "say \\"hi\\" \\\\o/"',
      'spec:',
      '  nodeName: node-a',
      '  containers:',
      '  - name: app',
      '    image: nginx:1',
      '    ports:',
      '    - containerPort: 80',
      '      name: http',
      '      protocol: TCP',
      '    resources:',
      '      requests:',
      '        cpu: 100m',
      '      limits:',
      '        memory: 64Mi',
      'status:',
      '  phase: Pending',
      '  podIP: 10.0.0.9',
      '  qosClass: Burstable',
    ]);
  });

  it('a bare row gives the default namespace and no optional sections', () => {
    expect(cachedPodManifest({ name: 'p', status: 'Unknown' })).toBe(
      'apiVersion: v1\nkind: Pod\nmetadata:\n  name: p\n  namespace: default\nspec:\nstatus:\n  phase: Unknown',
    );
  });
});

describe('inspector YAML reads', () => {
  const getters = (overrides: Record<string, unknown> = {}) =>
    ({
      pods: KeyedRows.of(
        [{ name: 'lost', namespace: 'found-ns' }],
        (p: { namespace: string; name: string }) => `${p.namespace}/${p.name}`,
      ),
      getRBACResourceYaml: vi.fn(async () => 'kind: ClusterRole'),
      getPersistentVolumeYaml: vi.fn(async () => 'kind: PersistentVolume'),
      getPodYaml: vi.fn(async () => 'kind: Pod'),
      ...overrides,
    }) as never;

  it('reads a ClusterRole with the default namespace and a PersistentVolume by its name alone', async () => {
    const s = getters();
    await inspectorYaml(s, resource('ClusterRole', {}, { namespace: '' }));
    await inspectorYaml(s, resource('PersistentVolume', {}, { namespace: 'Cluster Scope' }));
    expect((s as { getRBACResourceYaml: ReturnType<typeof vi.fn> }).getRBACResourceYaml).toHaveBeenCalledWith(
      'ClusterRole',
      'web',
      'default',
    );
    expect((s as { getPersistentVolumeYaml: ReturnType<typeof vi.fn> }).getPersistentVolumeYaml).toHaveBeenCalledWith(
      'web',
    );
  });

  it('finds a pod without namespace through the loaded pods', async () => {
    const s = getters();
    await inspectorYaml(s, { ...resource('Pod', {}, { namespace: 'all' }), name: 'lost' });
    expect((s as { getPodYaml: ReturnType<typeof vi.fn> }).getPodYaml).toHaveBeenCalledWith('lost', 'found-ns');
  });

  it.each([
    [
      'a failed pod read shows the notice and the cached manifest',
      'Pod',
      async () => Promise.reject(new Error('connection refused')),
      (text: string) => {
        expect(text.split('\n').slice(0, 3)).toEqual([
          '# Notice: Live cluster YAML fetch unavailable (connection refused)',
          '# Displaying cached resource definition:',
          '',
        ]);
        expect(text.endsWith('  phase: Running')).toBe(true);
      },
    ],
    [
      'a blank pod read shows the cached manifest',
      'Pod',
      async () => '  ',
      (text: string) => expect(text.startsWith('apiVersion: v1\nkind: Pod')).toBe(true),
    ],
    [
      'a failed read of another kind shows the error comments',
      'Service',
      async () => Promise.reject(new Error('gone')),
      (text: string) =>
        expect(text).toBe("# Error loading manifest: gone\n# Click 'Refresh' above to try fetching again."),
    ],
    [
      'a blank read of another kind asks to refresh',
      'Service',
      async () => '',
      (text: string) => expect(text).toBe("# No YAML returned from cluster.\n# Click 'Refresh' to try again."),
    ],
  ])('%s', async (_case, kind, read, check) => {
    const s = getters({ getPodYaml: vi.fn(read), getServiceYaml: vi.fn(read) });
    check(await inspectorYaml(s, resource(kind, { name: 'web', namespace: 'shop', status: 'Running' })));
  });
});
