import { beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('@/lib/ipc', async () => (await import('./testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast }));

import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, calls, callsOf, deferred, fail, resetFakeTransport } from './testing/fake-transport';
import { portForwardSession } from './testing/network-fixtures';
import { unitPatience } from '../../test-patience';

const store = () => useClusterStore.getState();

const session = portForwardSession;

beforeEach(() => {
  resetFakeTransport();
  Object.values(toast).forEach((f) => f.mockReset());
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'a', currentNamespace: 'shop' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  answer('networking.counts', {});
});

describe('port forwards', () => {
  it('a start sends the current context, reloads the sessions and the counts, and says where it forwards', async () => {
    answer('portforwards.start', session());
    answer('portforwards.list', { items: [session()] });
    const started = await store().startPortForward({
      namespace: 'shop',
      targetKind: 'service',
      targetName: 'web',
      remotePort: 0,
      localPort: 0,
    });
    expect(started?.id).toBe('pf-1');
    expect(callsOf('portforwards.start')).toEqual([
      { namespace: 'shop', targetKind: 'service', targetName: 'web', remotePort: 0, localPort: 0, contextName: 'a' },
    ]);
    expect(calls.map((c) => c.method)).toEqual(['portforwards.start', 'portforwards.list', 'networking.counts']);
    expect(store().portForwards).toHaveLength(1);
    expect(toast.success).toHaveBeenCalledWith('Forwarding 127.0.0.1:40123 to web-0:80');
  });

  it.each([
    [
      'start',
      () =>
        store().startPortForward({
          namespace: 'shop',
          targetKind: 'pod',
          targetName: 'x',
          remotePort: 80,
          localPort: 0,
        }),
      'portforwards.start',
      'Failed to start port forward: ',
    ],
    ['stop', () => store().stopPortForward('pf-1'), 'portforwards.stop', 'Failed to stop port forward: '],
  ])('a failed %s sets the error, shows one error toast and resolves', async (_, act, method, prefix) => {
    fail(method, 'pod x is not Running');
    await expect(act()).resolves.toBeFalsy();
    expect(store().portForwardsError).toBe('pod x is not Running');
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(toast.error).toHaveBeenCalledWith(`${prefix}pod x is not Running`);
    expect(toast.success).not.toHaveBeenCalled();
  });

  it('a failed poll keeps the sessions shown; the next good one clears the error', async () => {
    answer('portforwards.list', { items: [session()] });
    await store().loadPortForwards();
    fail('portforwards.list', 'engine busy');
    await store().loadPortForwards();
    expect(store().portForwards).toHaveLength(1);
    expect(store().portForwardsError).toBe('engine busy');
    answer('portforwards.list', { items: [session({ status: 'stopped', lastError: 'pod web-0 was deleted' })] });
    await store().loadPortForwards();
    expect(store().portForwardsError).toBeNull();
    expect(store().portForwards[0]).toMatchObject({ status: 'stopped', lastError: 'pod web-0 was deleted' });
  });
});

describe('network observability loads', () => {
  it('an observability failure stores its message; a late answer for a left context is dropped', async () => {
    fail('networking.observability', 'Failed to load network observability: timeout');
    await store().loadNetworkObservability();
    expect(store()).toMatchObject({
      networkObservability: null,
      networkObservabilityError: 'Failed to load network observability: timeout',
      hasLoadedNetworkObservabilityOnce: true,
      isNetworkObservabilityLoading: false,
    });

    const late = deferred();
    answer('networking.observability', () => late.promise);
    const load = store().loadNetworkObservability();
    useClusterStore.setState({ currentContext: 'b' });
    late.resolve({ cni: { provider: 'cilium' }, nodeCount: 1, podCount: 1 });
    await load;
    expect(store().networkObservability).toBeNull();
  });

  it('Cilium resources ask for every namespace as the empty text', async () => {
    useClusterStore.setState({ currentNamespace: 'all' });
    answer('cilium.list', { policies: [], endpoints: [], status: { installed: true, hubbleAvailable: true } });
    await store().loadCiliumResources();
    expect(callsOf('cilium.list')).toEqual([{ contextName: 'a', namespace: '' }]);
    expect(store()).toMatchObject({ isCiliumLoading: false, hasLoadedCiliumOnce: true });
  });

  it('a failed flow load keeps the flows already loaded', async () => {
    answer('cilium.hubbleFlows', { flows: [{ summary: 'a -> b FORWARDED TCP/80' }] });
    await store().loadHubbleFlows();
    expect(callsOf('cilium.hubbleFlows')).toEqual([{ contextName: 'a', namespace: 'shop', number: 50 }]);
    fail('cilium.hubbleFlows', 'Failed to read Hubble flows: relay unreachable');
    await store().loadHubbleFlows();
    expect(store().hubbleFlows).toHaveLength(1);
    expect(store().hubbleFlowsError).toBe('Failed to read Hubble flows: relay unreachable');
  });

  it('flows of a context the user has left are not shown in the new one', async () => {
    const late = deferred();
    answer('cilium.hubbleFlows', () => late.promise);
    const load = store().loadHubbleFlows();
    useClusterStore.setState({ currentContext: 'b' });
    late.resolve({ flows: [{ summary: 'old' }] });
    await load;
    expect(store().hubbleFlows).toEqual([]);
  });
});

describe('service diagnostics', () => {
  const result = (summary: string) => ({
    service: { name: 'web', namespace: 'shop' },
    dnsName: 'web.shop.svc',
    checks: [],
    summary,
    generatedAt: '',
  });

  it('opens with a run for the current context and re-runs without a blank port', async () => {
    answer('networking.diagnoseService', result('Healthy'));
    store().openServiceDiagnostics({ namespace: 'shop', serviceName: 'web', probePort: 8080 });
    await vi.waitFor(() => expect(store().diagnosticsResult?.summary).toBe('Healthy'), { timeout: unitPatience });
    await store().runServiceDiagnostics({ namespace: 'shop', serviceName: 'web' });
    expect(callsOf('networking.diagnoseService')).toEqual([
      { contextName: 'a', namespace: 'shop', serviceName: 'web', probePort: 8080 },
      { contextName: 'a', namespace: 'shop', serviceName: 'web' },
    ]);
  });

  it('a failed re-run keeps the previous result beside the error', async () => {
    answer('networking.diagnoseService', result('Degraded'));
    await store().runServiceDiagnostics({ namespace: 'shop', serviceName: 'web' });
    fail('networking.diagnoseService', 'Failed to diagnose service: timeout');
    await store().runServiceDiagnostics();
    expect(store()).toMatchObject({
      diagnosticsError: 'Failed to diagnose service: timeout',
      isDiagnosticsLoading: false,
    });
    expect(store().diagnosticsResult?.summary).toBe('Degraded');
  });

  it('an answer for a target that was closed or replaced is dropped', async () => {
    const late = deferred();
    answer('networking.diagnoseService', () => late.promise);
    const run = store().runServiceDiagnostics({ namespace: 'shop', serviceName: 'web' });
    store().closeServiceDiagnostics();
    late.resolve(result('Healthy'));
    await run;
    expect(store().diagnosticsResult).toBeNull();
  });
});

describe('resets', () => {
  it('a context switch clears the sessions, flows, observability and the dialog', async () => {
    const { contextResetState } = await import('./context-reset');
    useClusterStore.setState({
      portForwards: [session()],
      hubbleFlows: [{ summary: 'x' }],
      diagnosticsTarget: { namespace: 'shop', serviceName: 'web' },
      hasLoadedCiliumOnce: true,
      isCiliumLoading: false,
    });
    useClusterStore.setState(contextResetState(store(), 'other'));
    expect(store()).toMatchObject({
      portForwards: [],
      hubbleFlows: [],
      diagnosticsTarget: null,
      networkObservability: null,
      isCiliumLoading: true,
      hasLoadedCiliumOnce: false,
    });
  });
});
