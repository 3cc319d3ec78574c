import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { TooltipProvider } from '@/components/ui';
import type { PodSummary } from '@/lib/engine-api';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, deferred, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import {
  AccessPanel,
  ConfigStoragePanel,
  CronJobPanel,
  CrdInstancesPanel,
  NetworkingPanel,
  NodePanel,
  ReplicaWorkloadPanel,
  WorkloadConditionsPanel,
} from './index';
import { localDateTime } from './lib/format';
import { sampleNode, sampleRow, samplePod } from './testing/samples';
import { unitPatience } from '../../test-patience';

const show = (node: ReactNode) => render(<TooltipProvider>{node}</TooltipProvider>);
const many = (n: number) => Object.fromEntries(Array.from({ length: n }, (_, i) => [`key${i}`, `v${i}`]));
const tileValue = (label: string) => {
  const tile = screen.getAllByTestId('panel-tile').find((t) => t.firstChild?.textContent === label);
  return tile?.lastChild as HTMLElement | undefined;
};

beforeEach(() => {
  resetFakeTransport();
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'lumavane-admin', currentNamespace: 'all' });
});
afterEach(cleanup);

describe('NodePanel', () => {
  const pods = (n: number): PodSummary[] => Array.from({ length: n }, (_, i) => samplePod({ name: `p${i}` }));
  const panel = (node: Record<string, unknown>, nodePods: PodSummary[] = []) => {
    const actions = { onFilterPodsForNode: vi.fn(), onOpenInspector: vi.fn(), onViewAllPods: vi.fn() };
    show(<NodePanel node={{ ...sampleNode(), ...node }} nodePods={nodePods} {...actions} />);
    return actions;
  };

  it('shows the engine node’s role, versions, addresses and allocations, and no telemetry without metrics', () => {
    const node = sampleNode();
    panel({});
    expect(screen.getByText('kwok-0.8.0')).toBeTruthy();
    expect(screen.getAllByTestId('node-role').map((r) => r.textContent)).toEqual(['agent']);
    expect(screen.queryByTestId('node-telemetry')).toBeNull();
    expect(screen.getByText('/ 1000.0 Cores')).toBeTruthy();
    expect(
      screen.getByText(
        `${String(node.activePods)} active pods scheduled on this host. Click above to view and filter.`,
      ),
    ).toBeTruthy();
  });

  it('with podCapacity 0 and 55 pods counts a capacity of 110 at 50%', () => {
    panel({ podCapacity: 0, activePods: 55 });
    const density = screen.getAllByTestId('node-meter')[2]!;
    expect(within(density).getByText('/ 110')).toBeTruthy();
    expect(within(density).getByText('(50%)')).toBeTruthy();
  });

  it.each([
    [69, ''],
    [70, 'amber'],
    [90, 'rose'],
  ])('a CPU allocation of %i percent is coloured %j', (cpuPercent, colour) => {
    panel({ cpuPercent, cpuAllocated: `1500m (${cpuPercent}%)` });
    const cpu = screen.getAllByTestId('node-meter')[0]!;
    expect(within(cpu).getByText('1500m')).toBeTruthy();
    const className = within(cpu).getByTestId('meter-percent').className;
    expect(colour ? className.includes(colour) : !/amber|rose/.test(className)).toBe(true);
  });

  it('shows live usage when the node has metrics', () => {
    panel({ cpuUsage: '250m', cpuUsagePercent: 25, memoryUsage: '1Gi', memoryUsagePercent: 95 });
    const telemetry = screen.getByTestId('node-telemetry');
    expect(within(telemetry).getByText('(95%)').className).toContain('rose');
  });

  it('lists 6 of 9 pods and hands each action to the inspector', () => {
    const actions = panel({}, pods(9));
    expect(screen.getByText('Pods on node (6 of 9):')).toBeTruthy();
    expect(screen.getAllByTestId('node-pod')).toHaveLength(6);
    fireEvent.click(screen.getAllByTestId('node-pod')[1]!);
    expect(actions.onOpenInspector).toHaveBeenCalledWith(
      expect.objectContaining({ kind: 'Pod', name: 'p1', namespace: 'contract-samples', status: 'Running' }),
    );
    fireEvent.click(screen.getByText(/Filter & View Pods on kwok-node-0/));
    expect(actions.onFilterPodsForNode).toHaveBeenCalledWith('kwok-node-0');
    fireEvent.click(screen.getByText('View All Pods (Cluster-Wide)'));
    expect(actions.onViewAllPods).toHaveBeenCalled();
  });
});

describe('workload panels', () => {
  it('a deployment with 15 labels shows 12 chips and +3 more, and its actions', () => {
    const actions = { onViewPods: vi.fn(), onScale: vi.fn(), onRestart: vi.fn(), onDelete: vi.fn() };
    show(
      <ReplicaWorkloadPanel
        kind="Deployment"
        row={{ ...sampleRow('deployments.list', 'web'), labels: many(15) }}
        {...actions}
      />,
    );
    const labels = screen.getByTestId('workload-labels');
    expect(within(labels).getAllByText('=')).toHaveLength(12);
    expect(within(labels).getByText('+3 more')).toBeTruthy();
    for (const [label, fn] of [
      ['View Pods', actions.onViewPods],
      ['Scale', actions.onScale],
      ['Restart Rollout', actions.onRestart],
      ['Delete', actions.onDelete],
    ] as const) {
      fireEvent.click(screen.getByRole('button', { name: label }));
      expect(fn).toHaveBeenCalledTimes(1);
    }
    expect(screen.queryByText(/^Annotations/)).toBeTruthy();
  });

  it('a replica set offers no restart', () => {
    show(
      <ReplicaWorkloadPanel
        kind="ReplicaSet"
        row={sampleRow('replicasets.list', 'solo')}
        onViewPods={vi.fn()}
        onScale={vi.fn()}
        onRestart={vi.fn()}
        onDelete={vi.fn()}
      />,
    );
    expect(screen.queryByRole('button', { name: 'Restart Rollout' })).toBeNull();
    expect(screen.getByText('standalone')).toBeTruthy();
  });

  it('a suspended cron job offers to resume and says it is suspended', () => {
    const onToggleSuspend = vi.fn();
    show(
      <CronJobPanel
        row={{ ...sampleRow('cronjobs.list'), suspend: true, status: 'Suspended' }}
        onViewJobs={vi.fn()}
        onTrigger={vi.fn()}
        onToggleSuspend={onToggleSuspend}
        onDelete={vi.fn()}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Resume Schedule' }));
    expect(onToggleSuspend).toHaveBeenCalled();
    expect(
      screen.getByText('This CronJob is suspended. No new Jobs are created; already running Jobs continue.'),
    ).toBeTruthy();
    expect(screen.getByText('No label selector on the Job template.')).toBeTruthy();
  });

  it('tones the engine deployment’s conditions and a stuck rollout', () => {
    const conditions = [
      ...(sampleRow('deployments.list', 'web').conditions as object[]),
      { type: 'Progressing', status: 'False', reason: 'ProgressDeadlineExceeded' },
    ];
    show(<WorkloadConditionsPanel kind="Deployment" conditions={conditions} />);
    expect(screen.getAllByRole('listitem').map((li) => li.dataset.tone)).toEqual(['healthy', 'warning', 'critical']);
  });
});

describe('NetworkingPanel', () => {
  const actions = () => ({ onEditYaml: vi.fn(), onDelete: vi.fn(), onRunDiagnostics: vi.fn() });

  it('a service of the engine shows its endpoints, ports and diagnostics action', () => {
    const a = actions();
    show(<NetworkingPanel kind="Service" row={sampleRow('services.list', 'web')} status="Active" {...a} />);
    expect(screen.getByText('Service Detail')).toBeTruthy();
    expect(tileValue('Ready Endpoints')?.dataset.tone).toBe('healthy');
    expect(screen.getByText('target: 8080')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Run Diagnostics' }));
    expect(a.onRunDiagnostics).toHaveBeenCalledWith({ serviceName: 'web', namespace: 'contract-samples' });
  });

  it('a service with none of 2 endpoints ready shows 0/2 in amber, and 12 annotations as 10 chips', () => {
    const row = { ...sampleRow('services.list', 'web'), readyEndpoints: 0, totalEndpoints: 2, annotations: many(12) };
    show(<NetworkingPanel kind="Service" row={row} status="No Endpoints" {...actions()} />);
    expect(tileValue('Ready Endpoints')?.textContent).toBe('0/2');
    expect(tileValue('Ready Endpoints')?.dataset.tone).toBe('warning');
    const annotations = screen.getByTestId('networking-annotations');
    expect(within(annotations).getAllByText('=')).toHaveLength(10);
    expect(within(annotations).getByText('+2 more')).toBeTruthy();
  });

  it('the deny-all policy’s matrix denies ingress and explains egress when chosen', () => {
    show(
      <NetworkingPanel kind="NetworkPolicy" row={sampleRow('networkpolicies.list')} status="Ingress" {...actions()} />,
    );
    expect(within(screen.getByTestId('direction-ingress')).getByTestId('direction-badge').textContent).toBe('deny');
    expect(within(screen.getByTestId('direction-egress')).getByTestId('direction-badge').textContent).toBe('N/A');
    expect(screen.getByText(/so all ingress is denied for the selected pods/)).toBeTruthy();
    fireEvent.click(screen.getByTestId('direction-egress'));
    expect(screen.getByTestId('direction-egress').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText('This policy does not evaluate egress traffic.')).toBeTruthy();
  });

  it('an ingress TLS block without hosts covers all hosts; edit and delete go to the inspector', () => {
    const a = actions();
    const tls = [{ hosts: [], secretName: 'web-tls', status: 'Expiring', notAfter: '2027-01-02T03:04:05Z' }];
    show(<NetworkingPanel kind="Ingress" row={{ ...sampleRow('ingresses.list'), tls }} status="Pending" {...a} />);
    const block = screen.getByTestId('tls-block');
    expect(within(block).getByText('all hosts')).toBeTruthy();
    expect(within(block).getByText(`expires: ${new Date('2027-01-02T03:04:05Z').toLocaleDateString()}`)).toBeTruthy();
    expect(screen.getByText('→ web:80')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Edit YAML' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(a.onEditYaml).toHaveBeenCalled();
    expect(a.onDelete).toHaveBeenCalled();
  });

  it('a gateway counts listeners, a route its rules', () => {
    const row = {
      kind: 'Gateway',
      name: 'gw',
      namespace: 'n',
      class: 'envoy',
      hosts: ['a.example'],
      addresses: [],
      listenerCount: 2,
      ruleCount: 0,
    };
    show(<NetworkingPanel kind="Gateway" row={row} status="Programmed" {...actions()} />);
    expect(tileValue('Listeners')?.textContent).toBe('2');
    expect(screen.getByText('No addresses reported by the Gateway API controller.')).toBeTruthy();
  });
});

describe('configuration and access panels', () => {
  it('a secret never shows values and hides key names it was not given', () => {
    const secret = sampleRow('secrets.list');
    const onReveal = vi.fn();
    show(<ConfigStoragePanel kind="Secret" row={{ ...secret, dataKeyCount: 3 }} status="Opaque" onReveal={onReveal} />);
    expect(screen.getByText('Secret values are redacted. This view never loads the secret payload.')).toBeTruthy();
    expect(screen.getByText('Key names are hidden until Reveal values.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('secret-reveal-values'));
    expect(onReveal).toHaveBeenCalledTimes(1);
    cleanup();
    // Where no editor can be opened, no control is promised.
    show(<ConfigStoragePanel kind="Secret" row={{ ...secret, dataKeyCount: 3 }} status="Opaque" />);
    expect(screen.getByTestId('key-names').textContent).toBe('Key names3 keys; the list read does not name them.');
    cleanup();
    show(<ConfigStoragePanel kind="Secret" row={{ ...secret, dataKeyCount: 3 }} status="Opaque" onReveal={onReveal} />);
    expect(tileValue('Immutable')?.textContent).toBe('Unknown');
    // The metadata-only row carries the server's creation time.
    expect(String(secret.creationTimestamp)).not.toBe('');
    expect(
      screen.getByText(`contract-samples · created ${localDateTime(String(secret.creationTimestamp))}`),
    ).toBeTruthy();
  });

  it('a config map lists its key names and counts its annotations', () => {
    // The contract run's own config map, with one annotation of our own.
    const row = { ...sampleRow('configmaps.list', 'settings'), annotations: { team: 'shop' } };
    show(<ConfigStoragePanel kind="ConfigMap" row={row} status="Active" />);
    expect(screen.getByText('mode')).toBeTruthy();
    expect(tileValue('Size')?.textContent).toBe(`${String((row as { sizeBytes?: number }).sizeBytes)} B`);
    expect(screen.getByText('1 annotations')).toBeTruthy();
    expect(screen.queryByText('No labels.')).toBeNull();
  });

  it('a cluster role lists its rules; a binding its subjects', () => {
    const role = sampleRow('rbac.list', 'admin');
    show(<AccessPanel kind="ClusterRole" row={role} status="Cluster" />);
    expect(screen.getByText('ClusterRole detail')).toBeTruthy();
    expect(screen.getByTestId('rbac-rules').querySelectorAll('li').length).toBe((role.rules as unknown[]).length);
    cleanup();
    const binding = {
      kind: 'RoleBinding',
      name: 'b',
      namespace: 'n',
      roleRef: 'Role/reader',
      subjects: [{ kind: 'User', name: 'ann' }],
    };
    show(<AccessPanel kind="RoleBinding" row={binding} status="Binding" />);
    expect(tileValue('Role reference')?.textContent).toBe('Role/reader');
    expect(screen.getByText('User:ann')).toBeTruthy();
  });

  it('a service account without an automount setting reads Default', () => {
    show(
      <AccessPanel kind="ServiceAccount" row={sampleRow('serviceaccounts.list', 'builder')} status="Automount on" />,
    );
    expect(tileValue('Automount')?.textContent).toBe('Default');
    expect(screen.getByText('No image pull secrets.')).toBeTruthy();
    expect(within(screen.getByTestId('labels-summary')).getByText('No labels.')).toBeTruthy();
  });
});

describe('CrdInstancesPanel', () => {
  const widget = {
    name: 'widgets.example.test',
    group: 'example.test',
    kind: 'Widget',
    plural: 'widgets',
    scope: 'Namespaced',
    versions: [
      { name: 'v1beta1', served: true, storage: false },
      { name: 'v1', served: true, storage: true },
    ],
  };

  it('lists the storage version’s objects of every namespace when "all" is selected', async () => {
    answer('crds.instances', { items: [{ name: 'one', namespace: 'a', status: 'Ready', age: '2m' }], totalCount: 1 });
    show(<CrdInstancesPanel crd={widget} />);
    expect(screen.getByText('Loading custom resources...')).toBeTruthy();
    await screen.findByText('one');
    expect(screen.getByText('1 items')).toBeTruthy();
    expect(callsOf('crds.instances')).toEqual([
      { contextName: 'lumavane-admin', group: 'example.test', version: 'v1', resource: 'widgets', namespace: '' },
    ]);
  });

  it('asks again for the namespace the user selects, and a cluster-scoped one always for every namespace', async () => {
    answer('crds.instances', { items: [], totalCount: 0 });
    show(<CrdInstancesPanel crd={widget} />);
    await screen.findByText('No custom resources');
    expect(screen.getByText('No Widget objects exist in this scope.')).toBeTruthy();
    act(() => useClusterStore.setState({ currentNamespace: 'shop' }));
    await vi.waitFor(() => expect(callsOf('crds.instances')).toHaveLength(2), { timeout: unitPatience });
    expect(callsOf('crds.instances')[1]).toMatchObject({ namespace: 'shop' });
    cleanup();
    show(<CrdInstancesPanel crd={{ ...widget, scope: 'Cluster' }} />);
    await vi.waitFor(() => expect(callsOf('crds.instances')).toHaveLength(3), { timeout: unitPatience });
    expect(callsOf('crds.instances')[2]).toMatchObject({ namespace: '' });
  });

  it('drops a late answer for a namespace that is no longer selected', async () => {
    const first = deferred();
    answer('crds.instances', (p: unknown) =>
      (p as { namespace: string }).namespace === '' ? first.promise : { items: [{ name: 'fresh', age: '1m' }] },
    );
    show(<CrdInstancesPanel crd={widget} />);
    act(() => useClusterStore.setState({ currentNamespace: 'shop' }));
    await screen.findByText('fresh');
    await act(async () => first.resolve({ items: [{ name: 'stale', age: '9m' }] }));
    expect(screen.queryByText('stale')).toBeNull();
  });

  it('shows the error of a failed list, and says so when no version is served', async () => {
    fail('crds.instances', 'Failed to list custom resources: forbidden');
    show(<CrdInstancesPanel crd={widget} />);
    await screen.findByText('Failed to list custom resources: forbidden');
    cleanup();
    show(<CrdInstancesPanel crd={{ ...widget, versions: [] }} />);
    expect(screen.getByText('No served CRD version is available.')).toBeTruthy();
  });
});
