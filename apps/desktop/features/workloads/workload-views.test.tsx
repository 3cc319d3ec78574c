import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui';
import type { CronJobSummary, DeploymentSummary, JobSummary, StatefulSetSummary } from '@/lib/engine-api';
import { initialClusterFields, KeyedRows, useClusterStore } from '@/stores/cluster-store';
import { namespacedKey } from '@/stores/cluster/keyed-rows';
import { answer, calls, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { DeploymentsView, JobsView, StatefulSetsView } from './components/workload-views';

vi.setConfig({ testTimeout: 30_000 });

const store = useClusterStore.getState;
const names = () => screen.queryAllByTestId('list-row').map((r) => r.getAttribute('data-row-key'));
const show = (view: React.ReactNode) => render(<TooltipProvider>{view}</TooltipProvider>);

const deployments: DeploymentSummary[] = [
  {
    name: 'web',
    namespace: 'shop',
    status: 'Healthy',
    ready: '2/2',
    desiredReplicas: 2,
    readyReplicas: 2,
    selector: { app: 'web' },
  },
  { name: 'api', namespace: 'shop', status: 'Degraded', ready: '0/1', desiredReplicas: 1, readyReplicas: 0 },
  { name: 'agent', namespace: 'ops', status: 'Healthy', ready: '1/1', desiredReplicas: 1, readyReplicas: 1 },
];
const sets: StatefulSetSummary[] = [
  { name: 'db-a', namespace: 'data', status: 'Healthy', ready: '1/1', desiredReplicas: 1, readyReplicas: 1 },
  { name: 'db-b', namespace: 'data', status: 'Healthy', ready: '1/1', desiredReplicas: 1, readyReplicas: 1 },
];
const cron: CronJobSummary = { name: 'nightly', namespace: 'ops', status: 'Idle', schedule: '0 3 * * *' };
const jobs: JobSummary[] = [{ name: 'manual-1', namespace: 'ops', status: 'Complete', completions: '1/1' }];

beforeEach(() => {
  resetFakeTransport();
  // Namespace switches also reload lists these tests do not answer, and log it.
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === 'list-table' ? 400 : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(40);
  answer('deployments.list', { items: deployments, totalCount: 3 });
  answer('statefulsets.list', { items: sets, totalCount: 2 });
  answer('jobs.list', { items: jobs, totalCount: 1 });
  answer('cronjobs.list', { items: [cron], totalCount: 1 });
  useClusterStore.setState({
    ...initialClusterFields(),
    currentContext: 'ctx',
    connectionStatus: 'connected',
    currentNamespace: 'all',
  });
});
afterEach(cleanup);

describe('Deployments view', () => {
  it('loads on display with the namespace, and copies restart lines for the selection', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    show(<DeploymentsView />);
    await waitFor(() => expect(names()).toEqual(['ops/agent', 'shop/api', 'shop/web']));
    expect(calls.find((c) => c.method === 'deployments.list')?.params).toEqual({ contextName: 'ctx', namespace: '' });
    expect(screen.getByTestId('pill-degraded').textContent).toBe('Degraded1');

    fireEvent.click(screen.getByRole('checkbox', { name: 'Select shop/web' }));
    const bar = screen.getByTestId('selection-bar');
    expect(within(bar).getByText('1 deployment selected')).toBeTruthy();
    expect(within(bar).queryByRole('button', { name: /View Pods/ })).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select shop/api' }));
    expect(within(bar).queryByRole('button', { name: /View Pods/ })).toBeNull();
    fireEvent.click(within(bar).getByRole('button', { name: /Copy Restart Commands/ }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Copied 2 rollout restart commands'));
    expect(writeText).toHaveBeenCalledWith(
      'kubectl --context ctx rollout restart deployment/web -n shop\nkubectl --context ctx rollout restart deployment/api -n shop',
    );
    expect(store().deployments.size).toBe(3);
  });

  it('creates a Deployment through the resource editor, in "default" over all namespaces', async () => {
    answer('resources.capabilities', { get: true, create: true, update: true, delete: true });
    show(<DeploymentsView />);
    await waitFor(() => expect(names()).toHaveLength(3));
    fireEvent.click(screen.getByTestId('deployments-create'));
    expect(store().resourceEditorTarget).toMatchObject({
      kind: 'Deployment',
      apiVersion: 'apps/v1',
      namespace: 'default',
      name: '',
      mode: 'create',
    });
  });

  it('opens the edit tab of the inspector from the row menu', async () => {
    show(<DeploymentsView />);
    await waitFor(() => expect(names()).toHaveLength(3));
    fireEvent.click(screen.getByRole('button', { name: 'Actions for web' }));
    fireEvent.click(screen.getByRole('menuitem', { name: /Edit/ }));
    expect(store().selectedResource).toMatchObject({
      kind: 'Deployment',
      name: 'web',
      namespace: 'shop',
      initialTab: 'edit',
    });
  });

  it('opens the scale dialog from the row menu with the desired count', async () => {
    show(<DeploymentsView />);
    await waitFor(() => expect(names()).toHaveLength(3));
    fireEvent.click(screen.getByRole('button', { name: 'Actions for web' }));
    fireEvent.click(screen.getByRole('menuitem', { name: /^Scale Replicas/ }));
    expect(store().workloadAction).toEqual({
      context: 'ctx',
      kind: 'Deployment',
      action: 'scale',
      name: 'web',
      namespace: 'shop',
      replicas: 2,
    });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('shows the namespace hint and the empty panel for a namespace without deployments', async () => {
    act(() => useClusterStore.setState({ currentNamespace: 'billing' }));
    show(<DeploymentsView />);
    await waitFor(() => expect(screen.getByTestId('namespace-hint')).toBeTruthy());
    expect(screen.getByTestId('namespace-hint').textContent).toContain(
      'No deployments in namespace "billing" (3 deployments available in cluster)',
    );
    expect(screen.getByText('No deployments in "billing"')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'View All Namespaces (3)' }));
    expect(store().currentNamespace).toBe('all');
  });

  it('gives a namespace whose deployments may not be listed no total in its footer', async () => {
    fail(
      'deployments.list',
      'deployments.apps is forbidden: User "dev" cannot list resource "deployments" in the namespace "locked"',
      'K8S_FORBIDDEN',
    );
    act(() => useClusterStore.setState({ currentNamespace: 'locked' }));
    show(<DeploymentsView />);
    await waitFor(() => expect(screen.getByTestId('list-footer-scope').textContent).toContain('Not read'));
    const footer = screen.getByTestId('list-footer-scope').textContent ?? '';
    expect(footer).toContain('Not read');
    expect(footer).not.toContain('total deployments');
  });
});

describe('StatefulSets view', () => {
  it('passes to the bulk dialog only the selected rows still loaded, and clears the selection when done', async () => {
    show(<StatefulSetsView />);
    await waitFor(() => expect(names()).toEqual(['data/db-a', 'data/db-b']));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select data/db-a' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select data/db-b' }));
    act(() => useClusterStore.setState({ statefulSets: KeyedRows.of([sets[1]!], namespacedKey) }));
    fireEvent.click(screen.getByRole('button', { name: /Restart Selected/ }));
    const request = store().bulkWorkloadAction!;
    expect(request).toMatchObject({
      kind: 'StatefulSet',
      action: 'restart',
      targets: [{ name: 'db-b', namespace: 'data' }],
    });
    act(() => request.onCompleted!());
    expect(screen.queryByTestId('selection-bar')).toBeNull();
  });
});

describe('Jobs and CronJobs', () => {
  it('narrows the Jobs screen to a CronJob after "View Jobs", then clears the owner filter', async () => {
    // A same-named CronJob in another namespace owns a Job that is not this one's.
    const other: JobSummary = { name: 'nightly-29', namespace: 'batch', status: 'Complete', ownerCronJob: 'nightly' };
    answer('jobs.list', { items: [...jobs, other], totalCount: 2 });
    act(() => useClusterStore.setState({ jobsViewMode: 'cronjobs' }));
    show(<JobsView />);
    await waitFor(() => expect(names()).toEqual(['ops/nightly']));
    expect(
      calls
        .filter((c) => c.method.endsWith('.list'))
        .map((c) => c.method)
        .sort(),
    ).toEqual(['cronjobs.list', 'jobs.list']);
    fireEvent.click(screen.getByRole('button', { name: 'Actions for nightly' }));
    fireEvent.click(screen.getByRole('menuitem', { name: /^View Jobs/ }));
    expect(toast.info).toHaveBeenCalledWith("Showing Jobs owned by CronJob 'ops/nightly'");
    await waitFor(() => expect(screen.getByTestId('job-owner-banner')).toBeTruthy());
    expect(screen.getByText('No Jobs for CronJob "ops/nightly"')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Clear Filters' }));
    expect(store().jobOwnerFilter).toBeNull();
    await waitFor(() => expect(names()).toEqual(['ops/manual-1', 'batch/nightly-29']));
  });
});
