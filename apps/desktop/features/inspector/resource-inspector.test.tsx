import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast }));

import { codeEditorText, setCodeEditorText } from '@/components/ui/code-editor';
import { TooltipProvider } from '@/components/ui/tooltip';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, fail, resetFakeTransport } from '@/stores/cluster/testing/fake-transport';
import { usePreferencesStore } from '@/stores/preferences-store';
import { ResourceInspector } from './components/resource-inspector';
import { SLIDE_IN_DELAY_MS, SLIDE_OUT_MS } from './lib/use-drawer-presence';

const store = () => useClusterStore.getState();
const live = 'apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n  namespace: shop\nspec:\n  replicas: 1\n';
const deployment = (initialTab?: string) => ({
  kind: 'Deployment',
  name: 'web',
  namespace: 'shop',
  status: 'Available',
  data: { name: 'web', namespace: 'shop', conditions: [] },
  ...(initialTab ? { initialTab } : {}),
});
const drawer = () => screen.queryByTestId('resource-inspector');
const escape = () => fireEvent.keyDown(window, { key: 'Escape' });

function mount() {
  render(
    <TooltipProvider>
      <ResourceInspector />
    </TooltipProvider>,
  );
}

beforeEach(() => {
  resetFakeTransport();
  usePreferencesStore.setState({ reducedMotion: true });
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'a', currentNamespace: 'shop' });
  answer('resources.capabilities', { get: true, create: true, update: true, delete: true });
  answer('resources.get', { kind: 'Deployment', name: 'web', yaml: live });
  answer('deployments.yaml', { yaml: live });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function editDeployment() {
  act(() => store().openInspector(deployment('edit')));
  mount();
  const text = await screen.findByLabelText('Deployment YAML manifest');
  act(() => setCodeEditorText(text, live.replace('replicas: 1', 'replicas: 3')));
  fireEvent.blur(text);
  expect(store().isInspectorEditDirty).toBe(true);
}

describe('closing the drawer', () => {
  it('Escape leaves it open while the exec dialog is above it, and closes it after', () => {
    act(() => store().openInspector(deployment()));
    mount();
    act(() => store().openExecModal({ name: 'web-1', namespace: 'shop' }));
    escape();
    expect(store().isInspectorOpen).toBe(true);
    act(() => store().closeExecModal());
    escape();
    expect(store().isInspectorOpen).toBe(false);
    expect(drawer()).toBeNull();
  });

  it.each([
    ['the backdrop', () => fireEvent.click(screen.getByTestId('inspector-backdrop'))],
    [
      'Escape in the editor',
      () => fireEvent.keyDown(screen.getByLabelText('Deployment YAML manifest'), { key: 'Escape' }),
    ],
    ['the close button', () => fireEvent.click(screen.getByLabelText('Close drawer (Escape)'))],
  ])('%s with unapplied edits asks first; Keep editing keeps drawer and text', async (_case, close) => {
    await editDeployment();
    close();
    expect(screen.getByText('Discard unsaved changes?')).toBeTruthy();
    expect(store().isInspectorOpen).toBe(true);
    fireEvent.click(screen.getByText('Keep editing'));
    expect(screen.queryByText('Discard unsaved changes?')).toBeNull();
    expect(codeEditorText(screen.getByLabelText('Deployment YAML manifest'))).toContain('replicas: 3');
    close();
    fireEvent.click(screen.getByText('Discard changes'));
    expect(store().isInspectorOpen).toBe(false);
  });

  it('an action that leaves the drawer waits for the guard and goes on only after Discard', async () => {
    await editDeployment();
    const then = vi.fn();
    act(() => store().leaveInspector(then));
    expect(screen.getByText('Discard unsaved changes?')).toBeTruthy();
    fireEvent.click(screen.getByText('Keep editing'));
    expect(then).not.toHaveBeenCalled();
    expect(store().isInspectorOpen).toBe(true);
    act(() => store().leaveInspector(then));
    fireEvent.click(screen.getByText('Discard changes'));
    expect(then).toHaveBeenCalledTimes(1);
    expect(store().isInspectorOpen).toBe(false);
  });

  it('Escape pressed at the open guard does not ask a second time', async () => {
    await editDeployment();
    escape();
    escape();
    expect(screen.getAllByTestId('inspector-discard-guard')).toHaveLength(1);
  });

  it('leaving the Edit tab with edits asks, and Discard switches to the asked tab', async () => {
    await editDeployment();
    fireEvent.click(screen.getByTestId('inspector-tab-yaml'));
    expect(drawer()?.getAttribute('data-tab')).toBe('edit');
    fireEvent.click(screen.getByText('Discard changes'));
    expect(drawer()?.getAttribute('data-tab')).toBe('yaml');
    expect(store().isInspectorEditDirty).toBe(false);
    expect(store().isInspectorOpen).toBe(true);
  });

  it('a clean Edit tab is left without asking', async () => {
    act(() => store().openInspector(deployment('edit')));
    mount();
    await screen.findByLabelText('Deployment YAML manifest');
    fireEvent.click(screen.getByTestId('inspector-tab-overview'));
    expect(drawer()?.getAttribute('data-tab')).toBe('overview');
  });
});

describe('opening', () => {
  it('a Node asked to open on Edit opens without tabs on its panel', () => {
    act(() =>
      store().openInspector({
        kind: 'Node',
        name: 'n1',
        namespace: 'Cluster Scope',
        status: 'Ready',
        data: {},
        initialTab: 'edit',
      }),
    );
    mount();
    expect(drawer()?.getAttribute('data-tab')).toBe('overview');
    expect(screen.queryByRole('tablist')).toBeNull();
  });

  it('another resource opened meanwhile resets the tab', async () => {
    act(() => store().openInspector(deployment()));
    mount();
    fireEvent.click(screen.getByTestId('inspector-tab-yaml'));
    act(() => store().openInspector({ ...deployment(), name: 'api' }));
    expect(drawer()?.getAttribute('data-tab')).toBe('overview');
  });

  it.each([
    ['the same name in another namespace', [() => store().openInspector({ ...deployment(), namespace: 'prod' })]],
    ['the drawer closed and opened again', [() => store().closeInspector(), () => store().openInspector(deployment())]],
  ])('%s starts on the overview tab', (_case, steps) => {
    act(() => store().openInspector(deployment()));
    mount();
    fireEvent.click(screen.getByTestId('inspector-tab-yaml'));
    for (const step of steps) act(step);
    expect(drawer()?.getAttribute('data-tab')).toBe('overview');
  });

  it("shows the Events count of the pod shown, never the last pod's", async () => {
    const pod = (name: string) => ({ kind: 'Pod', name, namespace: 'shop', status: 'Running', data: { name } });
    answer('pods.events', (p) =>
      (p as { podName: string }).podName === 'a-1'
        ? { events: [{ message: 'one' }, { message: 'two' }] }
        : { events: [] },
    );
    act(() => store().openInspector(pod('a-1')));
    mount();
    fireEvent.click(screen.getByTestId('inspector-tab-events'));
    await waitFor(() => expect(screen.getByTestId('inspector-tab-events').textContent).toBe('Events2'));
    act(() => store().openInspector(pod('b-1')));
    expect(screen.getByTestId('inspector-tab-events').textContent).toBe('Events');
  });

  it("says the pod's events may not be read instead of showing none", async () => {
    fail(
      'pods.events',
      'Failed to get pod events: failed to list events of pod a-1: events is forbidden: User "dev" cannot list resource "events" in API group "" in the namespace "shop"',
      'K8S_FORBIDDEN',
    );
    act(() => store().openInspector({ kind: 'Pod', name: 'a-1', namespace: 'shop', status: 'Running', data: {} }));
    mount();
    fireEvent.click(screen.getByTestId('inspector-tab-events'));
    const refusal = await screen.findByTestId('read-refusal');
    expect(refusal.getAttribute('data-explanation')).toBe('forbidden');
    expect(refusal.textContent).toContain('Not allowed to list the events of this pod in namespace shop');
    expect(screen.getByTestId('read-refusal-message').textContent).toContain('events is forbidden');
    expect(screen.queryByText('No recent events recorded for this pod.')).toBeNull();
  });

  it('slides in 20 ms after opening and is removed 200 ms after closing', () => {
    vi.useFakeTimers();
    usePreferencesStore.setState({ reducedMotion: false });
    mount();
    act(() => store().openInspector(deployment()));
    expect(drawer()?.className).toContain('translate-x-full');
    act(() => vi.advanceTimersByTime(SLIDE_IN_DELAY_MS));
    expect(drawer()?.className).toContain('translate-x-0');
    act(() => store().closeInspector());
    expect(drawer()?.className).toContain('translate-x-full');
    expect(screen.getByLabelText('Copy resource name web')).toBeTruthy();
    act(() => vi.advanceTimersByTime(SLIDE_OUT_MS));
    expect(drawer()).toBeNull();
  });
});

it('the YAML tab reads the object through its kind getter', async () => {
  act(() => store().openInspector(deployment()));
  mount();
  fireEvent.click(screen.getByTestId('inspector-tab-yaml'));
  await waitFor(() => expect(screen.getByTestId('yaml-viewer-size').textContent).toBe('8 lines • 97 bytes'));
  expect(callsOf('deployments.yaml')).toEqual([{ contextName: 'a', namespace: 'shop', deploymentName: 'web' }]);
});

describe('tab content routing', () => {
  it("an Ingress's panel switches to the Edit tab and opens the delete dialog", async () => {
    answer('resources.get', { kind: 'Ingress', name: 'api', yaml: 'kind: Ingress\n' });
    act(() =>
      store().openInspector({
        kind: 'Ingress',
        name: 'api',
        namespace: 'shop',
        status: 'Active',
        data: { name: 'api', namespace: 'shop', rules: [] },
      }),
    );
    mount();
    fireEvent.click(screen.getByText('Delete'));
    expect(store().deleteResourceTarget).toEqual({
      apiVersion: 'networking.k8s.io/v1',
      kind: 'Ingress',
      resource: 'ingresses',
      name: 'api',
      namespace: 'shop',
    });
    act(() => store().closeDeleteResource());
    fireEvent.click(screen.getByText('Edit YAML'));
    expect(drawer()?.getAttribute('data-tab')).toBe('edit');
  });

  it("a Node's panel lists the node's pods, loading them once when none are loaded", async () => {
    answer('pods.list', {
      items: [
        { name: 'on-it', namespace: 'shop', status: 'Running', nodeName: 'NODE-A', containers: [] },
        { name: 'elsewhere', namespace: 'shop', status: 'Running', nodeName: 'node-b', containers: [] },
      ],
      totalCount: 2,
    });
    act(() =>
      store().openInspector({
        kind: 'Node',
        name: 'node-a',
        namespace: 'Cluster Scope',
        status: 'Ready',
        data: { name: 'node-a' },
      }),
    );
    mount();
    await waitFor(() => expect(screen.getAllByTestId('node-pod')).toHaveLength(1));
    expect(callsOf('pods.list')).toEqual([{ contextName: 'a', namespace: '' }]);
  });
});

describe("the drawer's actions the identity may not take", () => {
  const reads = { verbs: ['get', 'list', 'watch'], apiGroups: ['', 'apps'], resources: ['*'] };
  const review = (rules: object[], incomplete = false) => ({
    subject: { kind: 'User', name: 'jane', groups: [] },
    clusterRules: [],
    namespaceRules: [],
    namespaces: [],
    bindings: [],
    warnings: [],
    generatedAt: '2026-01-01T10:00:00Z',
    serverRules: { namespace: 'shop', rules, incomplete },
  });
  const reason = (needs: string) =>
    `Not permitted: the API server grants this identity no ${needs} in namespace "shop".`;
  const pod = {
    kind: 'Pod',
    name: 'web-1',
    namespace: 'shop',
    status: 'Running',
    data: { name: 'web-1', namespace: 'shop', containers: [{ name: 'web', ready: true, restartCount: 0 }] },
  };
  const deleteOnly = { verbs: ['delete'], apiGroups: [''], resources: ['pods'] };
  let context = 0;
  // The accessible description: what aria-describedby names, else the title.
  const description = (el: HTMLElement) => {
    const ids = el.getAttribute('aria-describedby');
    if (ids)
      return ids
        .split(' ')
        .map((id) => document.getElementById(id)?.textContent ?? '')
        .join(' ');
    return el.getAttribute('title') ?? undefined;
  };

  // Each case in a context of its own: the answers are kept per context.
  it.each([
    {
      name: 'a view identity sees every change to a Deployment disabled, in the header and the panel',
      open: deployment(),
      effective: review([reads]),
      denied: {
        'Scale Replicas': reason('patch deployments.apps/scale'),
        'Restart Rollout': reason('patch deployments.apps'),
        'Delete Workload': reason('delete deployments.apps'),
        Scale: reason('patch deployments.apps/scale'),
        Delete: reason('delete deployments.apps'),
      },
    },
    {
      name: 'a pod restart needs the create as well as the delete',
      open: pod,
      effective: review([reads, deleteOnly]),
      denied: {
        'Interactive Exec Shell': reason('create pods/exec'),
        'Restart Pod': reason('create pods'),
        'Delete Pod': undefined,
        'View Real-Time Logs': undefined,
      },
    },
    {
      name: 'a review the server calls incomplete keeps the actions offered',
      open: deployment(),
      effective: review([], true),
      denied: { 'Scale Replicas': undefined, 'Delete Workload': undefined, Scale: undefined },
    },
    {
      name: 'a review that fails keeps the actions offered',
      open: pod,
      effective: null,
      denied: { 'Interactive Exec Shell': undefined, 'Restart Pod': undefined, 'Delete Pod': undefined },
    },
  ])('$name', async ({ open, effective, denied }) => {
    context += 1;
    useClusterStore.setState({ currentContext: `who-${context}` });
    answer('access.currentIdentity', { name: 'jane', groups: [] });
    if (effective) answer('access.effective', effective);
    else fail('access.effective', 'selfsubjectrulesreviews is forbidden');
    act(() => store().openInspector(open));
    mount();
    await waitFor(() => expect(callsOf('access.effective')).toHaveLength(1));
    expect(callsOf('access.effective')[0]).toMatchObject({ contextName: `who-${context}`, namespace: 'shop' });
    for (const [label, why] of Object.entries(denied)) {
      // The header's buttons are named by their labels, the panel's by their texts.
      for (const button of screen.getAllByRole('button', { name: label })) {
        await waitFor(() => expect(button.getAttribute('data-denied') ?? undefined).toBe(why));
        expect(button.getAttribute('aria-disabled') === 'true').toBe(why !== undefined);
        expect(description(button)).toBe(why);
      }
    }
  });

  it('a refused button does nothing when pressed, and Exec Shell on the Containers tab tells why', async () => {
    useClusterStore.setState({ currentContext: 'who-pressed' });
    answer('access.currentIdentity', { name: 'jane', groups: [] });
    answer('access.effective', review([reads]));
    act(() => store().openInspector(pod));
    mount();
    const remove = screen.getByRole('button', { name: 'Delete Pod' });
    await waitFor(() => expect(remove.getAttribute('aria-disabled')).toBe('true'));
    fireEvent.click(remove);
    expect(store().deleteConfirmPod).toBeNull();
    fireEvent.click(screen.getByTestId('inspector-tab-containers'));
    const exec = await screen.findByRole('button', { name: 'Exec Shell' });
    expect(exec.getAttribute('title')).toBe(reason('create pods/exec'));
    fireEvent.click(exec);
    expect(store().execModalPod).toBeNull();
  });
});
