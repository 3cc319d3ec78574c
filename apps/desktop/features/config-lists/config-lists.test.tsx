import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { TooltipProvider } from '@/components/ui';
import configMapsSample from '@/contract/samples/configmaps.list.json';
import crdsSample from '@/contract/samples/crds.list.json';
import volumesSample from '@/contract/samples/persistentvolumes.list.json';
import rbacSample from '@/contract/samples/rbac.list.json';
import classesSample from '@/contract/samples/storageclasses.list.json';
import type { ConfigMapSummary, CRDSummary, RBACResourceSummary } from '@/lib/engine-api';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { ConfigMapsView } from './components/configmaps-view';
import { PersistentVolumesView } from './components/persistent-volumes-view';
import { RbacView } from './components/rbac-view';
import { SecretsView } from './components/secrets-view';
import {
  automountOn,
  crdStatus,
  rbacRecordStatus,
  rbacSearchFields,
  rbacStatus,
  serviceAccountStatus,
  servedVersions,
} from './lib/access-rows';
import { byteSizeText } from './lib/byte-size';
import { keysText } from './lib/configmaps-rows';
import { secretFilters, secretTypeLabel } from './lib/secrets-rows';
import { storageClassStatus, volumeStatus } from './lib/storage-rows';
import { searchMatcher } from '@/features/list-frame';

describe('row texts', () => {
  it.each([
    [100, '100 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [15_360, '15 KB'],
    [10 * 1024 * 1024, '10 MB'],
    [3 * 1024 ** 3, '3.0 GB'],
    [2048 * 1024 ** 4, '2048 TB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(byteSizeText(bytes)).toBe(text);
  });

  it('counts binary keys apart', () => {
    const row = configMapsSample.result.items[0] as ConfigMapSummary;
    expect(keysText(row)).toBe('1');
    expect(keysText({ ...row, dataKeyCount: 2, binaryKeyCount: 1 })).toBe('3 (1 bin)');
  });

  it.each([
    ['kubernetes.io/tls', 'TLS', 'violet'],
    ['kubernetes.io/dockercfg', 'Docker config', 'amber'],
    ['helm.sh/release.v1', 'Helm release', 'fuchsia'],
    ['example.com/short', 'short', 'neutral'],
    ['example.com/a-very-long-secret-kind', 'a-very-long-secr…', 'neutral'],
  ])('secret type %s reads %s', (type, label, tint) => {
    expect(secretTypeLabel(type)).toEqual({ label, tint });
  });

  it('orders secret pills by count, ties by type text', () => {
    const pills = secretFilters(
      new Map([
        ['Opaque', 1],
        ['kubernetes.io/tls', 3],
        ['example.com/a-very-long-secret-kind', 1],
      ]),
    );
    expect(pills.map((p) => p.label)).toEqual(['All', 'TLS', 'a-very-long-secr…', 'Opaque']);
  });

  it.each([
    ['Bound', 'healthy'],
    ['Available', 'pending'],
    ['Released', 'warning'],
    ['Failed', 'critical'],
    ['Pending', 'muted'],
  ])('volume %s is %s', (status, variant) => {
    expect(volumeStatus({ status })).toEqual({ label: status, variant });
  });

  it('reads the contract samples of volumes, classes and CRDs', () => {
    expect(volumeStatus(volumesSample.result.items[0]!)).toEqual({ label: 'Available', variant: 'pending' });
    expect(volumeStatus({})).toEqual({ label: 'Unknown', variant: 'muted' });
    expect(storageClassStatus(classesSample.result.items[0]!)).toEqual({ label: 'Available', variant: 'muted' });
    expect(storageClassStatus({ default: true })).toEqual({ label: 'Default', variant: 'healthy' });
    const crd = crdsSample.result.items[0] as CRDSummary;
    expect(crdStatus(crd)).toEqual({ label: 'Namespaced', variant: 'pending' });
    expect(crdStatus({ scope: 'Cluster' })).toEqual({ label: 'Cluster', variant: 'muted' });
    expect(servedVersions({ ...crd, versions: [{ name: 'v1' }, { name: 'v0', served: false }] })).toEqual(['v1']);
  });

  it('a service account without an automount setting counts as on', () => {
    expect(automountOn({})).toBe(true);
    expect(serviceAccountStatus({ automount: false })).toEqual({ label: 'Automount off', variant: 'muted' });
  });

  it('RBAC rows: status, inspector status and search over rules and subjects', () => {
    const rows = rbacSample.result.items as RBACResourceSummary[];
    const role = rows.find((r) => r.kind === 'ClusterRole')!;
    expect(rbacStatus(role)).toEqual({ label: 'Role', variant: 'muted' });
    expect(rbacStatus({ kind: 'ClusterRoleBinding' })).toEqual({ label: 'Binding', variant: 'pending' });
    expect(rbacRecordStatus({ kind: 'RoleBinding' })).toBe('Binding');
    const find = (q: string, r: RBACResourceSummary) =>
      searchMatcher<RBACResourceSummary>(q, (x) =>
        rbacSearchFields(x).map((f) => (typeof f === 'number' ? `${f}` : f)),
      )(r);
    expect(find('pods/exec', role)).toBe(true);
    const binding: RBACResourceSummary = {
      kind: 'RoleBinding',
      name: 'b',
      namespace: 'shop',
      age: '1m',
      subjects: [{ kind: 'ServiceAccount', name: 'builder', namespace: 'ci' }],
    };
    expect(find('serviceaccount builder ci', binding)).toBe(true);
  });
});

const names = () => screen.queryAllByTestId('list-row').map((r) => r.getAttribute('data-row-key'));
const settle = () => act(async () => {});
const show = async (ui: React.ReactNode) => {
  render(<TooltipProvider>{ui}</TooltipProvider>);
  await settle();
};

describe('configuration, storage and access views', () => {
  beforeEach(() => {
    resetFakeTransport();
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === 'list-table' ? 400 : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(40);
    useClusterStore.setState({
      ...initialClusterFields(),
      currentContext: 'a',
      connectionStatus: 'connected',
      currentNamespace: 'all',
      autoRefreshInterval: 1000,
    });
  });
  afterEach(cleanup);

  const rbacRow = (kind: string, name: string, namespace?: string): RBACResourceSummary => ({
    kind,
    name,
    ...(namespace && { namespace }),
    age: '1m',
  });

  it('Roles & Bindings keeps cluster-scoped rows under a namespace and counts pills over every row', async () => {
    answer('rbac.list', {
      items: [
        rbacRow('Role', 'reader', 'shop'),
        rbacRow('Role', 'writer', 'ops'),
        rbacRow('ClusterRole', 'admin'),
        rbacRow('ClusterRoleBinding', 'admin-bind'),
      ],
      totalCount: 4,
    });
    useClusterStore.setState({ currentNamespace: 'shop' });
    await show(<RbacView />);
    expect(names()).toEqual(['ClusterRole//admin', 'ClusterRoleBinding//admin-bind', 'Role/shop/reader']);
    expect(screen.getByTestId('pill-Role').textContent).toBe('Role2');
    expect(screen.getByTestId('pill-all').textContent).toBe('All4');
    expect(screen.queryByTestId('rbac-create')).toBeNull();
    // The cluster-scoped rows belong to the scope shown, so nothing reads as filtered.
    expect(screen.getByTestId('list-footer-scope').textContent).not.toContain('filtered from');
    fireEvent.click(screen.getByTestId('pill-ClusterRole'));
    expect(screen.getByTestId('list-footer-scope').textContent).toContain('(filtered from 3 total)');
  });

  it('ConfigMaps count their pills in the namespace shown and are not read again on a timer, auto-refresh or not', async () => {
    vi.useFakeTimers();
    try {
      const cm = (namespace: string, name: string, immutable = false) => ({
        name,
        namespace,
        dataKeyCount: 1,
        binaryKeyCount: 0,
        sizeBytes: 15_360,
        immutable,
        age: '1m',
      });
      answer('configmaps.list', {
        items: [cm('shop', 'a', true), cm('shop', 'b'), cm('ops', 'c', true)],
        totalCount: 3,
      });
      useClusterStore.setState({ currentNamespace: 'shop' });
      await show(<ConfigMapsView />);
      expect(screen.getByTestId('pill-immutable').textContent).toBe('Immutable1');
      expect(screen.getByTestId('pill-mutable').textContent).toBe('Mutable1');
      expect(screen.getAllByTestId('list-row')[0]!.textContent).toContain('15 KB');
      expect(callsOf('configmaps.list')).toHaveLength(1);
      await act(() => vi.advanceTimersByTimeAsync(30_000));
      expect(callsOf('configmaps.list')).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('Secrets offer edit only and pills per type present', async () => {
    const secret = (name: string, type?: string) => ({ name, namespace: 'shop', type, dataKeyCount: 1, age: '1m' });
    answer('secrets.list', {
      items: [
        secret('t1', 'kubernetes.io/tls'),
        secret('t2', 'kubernetes.io/tls'),
        secret('o'),
        secret('x', 'acme.io/token'),
      ],
      totalCount: 4,
    });
    await show(<SecretsView />);
    expect(screen.getAllByRole('group', { name: 'Status filter' })[0]!.textContent).toBe('All4TLS2token1Opaque1');
    expect(screen.getByRole('button', { name: 'Edit o' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Delete o' })).toBeNull();
    expect(screen.queryByTestId('secrets-create')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Edit o' }));
    expect(useClusterStore.getState().selectedResource).toMatchObject({
      kind: 'Secret',
      name: 'o',
      namespace: 'shop',
      status: 'Active',
      initialTab: 'edit',
    });
  });

  it('Secrets of a namespace that may not be listed say so and why instead of "No secrets"', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fail(
      'secrets.list',
      'failed to list secrets: secrets is forbidden: User "dev" cannot list resource "secrets" in API group "" in the namespace "shop"',
      'K8S_FORBIDDEN',
    );
    useClusterStore.setState({ currentNamespace: 'shop' });
    await show(<SecretsView />);
    const refusal = await screen.findByTestId('read-refusal');
    expect(refusal.getAttribute('data-explanation')).toBe('forbidden');
    expect(refusal.textContent).toContain('Not allowed to list secrets in namespace shop');
    expect(screen.getByTestId('read-refusal-message').textContent).toContain('secrets is forbidden');
    expect(screen.queryByText(/No secrets/)).toBeNull();
    // A list never read has no count of its own: not in its footer, its pills or its item count.
    const footer = screen.getByTestId('list-footer-scope').textContent ?? '';
    expect(footer).toContain('Not readable — failed to list secrets: secrets is forbidden');
    expect(footer).not.toMatch(/Showing|total secrets|\d+ items/);
    for (const pill of screen.getByRole('group', { name: 'Status filter' }).querySelectorAll('button')) {
      expect(pill.textContent).not.toMatch(/\d/);
    }
    expect(screen.queryByTestId('list-item-count')).toBeNull();
    expect(screen.getByTestId('list-unreadable').textContent).toMatch(
      /^not readable: secrets is forbidden: User "dev"/,
    );
  });

  it('PersistentVolumes ignore the namespace selector', async () => {
    answer('persistentvolumes.list', volumesSample.result);
    useClusterStore.setState({ currentNamespace: 'shop' });
    await show(<PersistentVolumesView />);
    expect(callsOf('persistentvolumes.list')).toEqual([{ contextName: 'a' }]);
    expect(names()).toEqual(['/contract-samples-pv']);
    expect(screen.getByText('Cluster Scope')).toBeTruthy();
    expect(screen.getByTestId('list-footer-scope').textContent).not.toContain('filtered from');
    fireEvent.click(screen.getByRole('button', { name: 'Delete contract-samples-pv' }));
    expect(useClusterStore.getState().deleteResourceTarget).toMatchObject({ kind: 'PersistentVolume', namespace: '' });
    fireEvent.click(screen.getByRole('button', { name: 'Edit contract-samples-pv' }));
    expect(useClusterStore.getState().selectedResource).toMatchObject({ status: 'Available', initialTab: 'edit' });
    fireEvent.click(screen.getByTestId('persistentvolumes-create'));
    expect(useClusterStore.getState().resourceEditorTarget).toMatchObject({ kind: 'PersistentVolume', mode: 'create' });
  });
});
