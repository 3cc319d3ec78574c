import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui';
import type { PodSummary } from '@/lib/engine-api';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { PodConditionsPanel, PodContainersPanel, PodEventsPanel, PodOverviewPanel } from './index';
import { sampleEvents, samplePod } from './testing/samples';
import { unitPatience } from '../../test-patience';

const show = (node: ReactNode) => render(<TooltipProvider>{node}</TooltipProvider>);
const labels = (n: number) => Object.fromEntries(Array.from({ length: n }, (_, i) => [`k${i}`, `v${i}`]));

let clipboard: string[];
beforeEach(() => {
  useClusterStore.setState(initialClusterFields());
  clipboard = [];
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: { writeText: vi.fn(async (text: string) => void clipboard.push(text)) },
  });
});
afterEach(cleanup);

describe('PodOverviewPanel', () => {
  it('shows a running pod of the engine without a problem card, with its metadata and commands', () => {
    const pod = samplePod();
    // The age counts from the pod's creation, on the page's own clock.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.parse(String(pod.creationTimestamp)) + 90_000);
    show(<PodOverviewPanel pod={pod} status="Running" podNodeCIDR="10.244.0.0/24" />);
    vi.useRealTimers();
    expect(screen.queryByTestId('pod-problem-card')).toBeNull();
    const meta = screen.getByTestId('pod-metadata');
    // Names, addresses and ages are the ones this contract run got.
    for (const text of [
      pod.nodeName,
      String(pod.ip),
      'IPv4',
      '10.244.0.0/24',
      'BestEffort',
      'DaemonSet',
      'agent',
      '1m ago',
    ])
      expect(within(meta).getAllByText(text).length).toBeGreaterThan(0);
    expect(screen.getAllByTestId('quick-command').map((c) => c.textContent)).toEqual([
      `kubectl logs -n contract-samples ${pod.name} -f`,
      `kubectl exec -it -n contract-samples ${pod.name} -- sh`,
      `kubectl describe pod -n contract-samples ${pod.name}`,
    ]);
    expect(screen.queryByText(/not in steady running phase/)).toBeNull();
  });

  it('an initializing pod names its init- container and opens that container’s logs', () => {
    const containers = ['app', 'init-db'].map((name) => ({
      name,
      image: 'i',
      ready: false,
      restartCount: 0,
      state: 'Waiting',
    }));
    show(
      <PodOverviewPanel
        pod={samplePod({ status: 'PodInitializing', ready: '0/2', containers })}
        status="PodInitializing"
      />,
    );
    const card = screen.getByTestId('pod-problem-card');
    expect(card.dataset.tone).toBe('pending');
    expect(within(card).getByText('init-db')).toBeTruthy();
    expect(within(card).getByText('Info')).toBeTruthy();
    fireEvent.click(within(card).getByText('View Logs'));
    expect(useClusterStore.getState().logsModalPod).toMatchObject({
      container: 'init-db',
      namespace: 'contract-samples',
    });
    expect(screen.getByText('Status: PodInitializing')).toBeTruthy();
  });

  it('a crashing pod shows a red card with its exit code and fix', () => {
    const containers = [
      {
        name: 'app',
        image: 'i',
        ready: false,
        restartCount: 4,
        state: 'Waiting',
        stateReason: 'CrashLoopBackOff',
        exitCode: 2,
      },
    ];
    show(
      <PodOverviewPanel
        pod={samplePod({ status: 'CrashLoopBackOff', ready: '0/1', restarts: 4, containers })}
        status="CrashLoopBackOff"
      />,
    );
    const card = screen.getByTestId('pod-problem-card');
    expect(card.dataset.tone).toBe('critical');
    expect(within(card).getByText('Exit Code 2')).toBeTruthy();
    expect(within(card).getByText('Fix')).toBeTruthy();
    expect(screen.getByText('4 restarts')).toBeTruthy();
  });

  it('a controller text without "/" shows no kind tag and the whole text as name', () => {
    show(<PodOverviewPanel pod={samplePod({ controlledBy: 'standalone' })} status="Running" />);
    expect(screen.queryByTestId('controller-kind')).toBeNull();
    expect(screen.getByText('standalone')).toBeTruthy();
  });

  it('a pod without address or node shows placeholders and no copy buttons for them', () => {
    show(<PodOverviewPanel pod={samplePod({ ip: '', nodeName: '', status: 'Pending' })} status="Pending" />);
    expect(screen.getByText('Pending placement')).toBeTruthy();
    expect(screen.queryByLabelText('Copy Pod IP')).toBeNull();
    expect(screen.queryByLabelText('Copy Node Name')).toBeNull();
  });

  it.each([
    [3, false],
    [4, true],
  ])('a pod with %i labels shows the filter field: %s', (n, shown) => {
    show(<PodOverviewPanel pod={samplePod({ labels: labels(n) })} status="Running" />);
    expect(screen.queryByPlaceholderText('Filter labels...') !== null).toBe(shown);
  });

  it('filters labels, switches to the table and copies them', async () => {
    show(
      <PodOverviewPanel
        pod={samplePod({ labels: { ...labels(3), 'app.kubernetes.io/name': 'Shop' } })}
        status="Running"
      />,
    );
    const filter = screen.getByPlaceholderText('Filter labels...');
    fireEvent.change(filter, { target: { value: 'shop' } });
    expect(screen.getAllByTestId('label-chip').map((c) => c.textContent)).toEqual(['app.kubernetes.io/name=Shop']);
    fireEvent.change(filter, { target: { value: 'nothing' } });
    expect(screen.getByText('No labels match “nothing”')).toBeTruthy();
    fireEvent.change(filter, { target: { value: '' } });
    fireEvent.click(screen.getByText('Table View'));
    expect(screen.queryAllByTestId('label-chip')).toHaveLength(0);
    expect(screen.getAllByLabelText('Copy Label')).toHaveLength(4);
    fireEvent.click(screen.getByText('Copy All Labels'));
    await vi.waitFor(() => expect(toast.success).toHaveBeenCalledWith('All labels copied to clipboard'), {
      timeout: unitPatience,
    });
    expect(clipboard[0]).toBe('labels:\n  k0: "v0"\n  k1: "v1"\n  k2: "v2"\n  app.kubernetes.io/name: "Shop"');
  });

  it('keeps annotations collapsed until opened', () => {
    show(<PodOverviewPanel pod={samplePod({ annotations: { note: 'kept' } })} status="Running" />);
    expect(screen.queryByText('kept')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Annotations/ }));
    expect(screen.getByText('kept')).toBeTruthy();
  });
});

describe('PodContainersPanel', () => {
  const env = [
    { name: 'PASSWORD', valueFrom: 'Secret:db[password]' },
    { name: 'LONG', value: 'x'.repeat(40) },
  ];
  const pod = (): PodSummary =>
    samplePod({
      containers: [
        {
          name: 'app',
          image: 'registry.example/app:1',
          ready: false,
          restartCount: 2,
          state: 'Waiting',
          stateReason: 'CrashLoopBackOff',
          ports: [
            { name: 'http', containerPort: 8080 },
            { containerPort: 53, protocol: 'UDP' },
          ],
          resources: { requests: { cpu: '250m' }, limits: { cpu: '1', memory: '1Gi' } },
          volumeMounts: [{ name: 'data', mountPath: '/data', readOnly: true }],
          env,
        },
      ],
    });

  it('shows state, ports, resources, mounts and opens logs and exec for the container', () => {
    show(<PodContainersPanel pod={pod()} />);
    const card = screen.getByTestId('container-card');
    for (const text of [
      'Not Ready',
      'Waiting',
      'CrashLoopBackOff',
      'http: 8080/TCP',
      '53/UDP',
      'CPU: 250m, Mem: -',
      'CPU: 1, Mem: 1Gi',
      'Volume Mounts (1)',
      '(ro)',
    ])
      expect(within(card).getByText(text)).toBeTruthy();
    expect(within(card).getByTestId('container-restarts').className).toContain('font-bold');
    fireEvent.click(within(card).getByText('Exec Shell'));
    expect(useClusterStore.getState().execModalPod).toMatchObject({ container: 'app' });
    fireEvent.click(within(card).getByText('Container Logs'));
    expect(useClusterStore.getState().logsModalPod).toMatchObject({ container: 'app' });
  });

  it('masks secret-sourced and long values until revealed', () => {
    show(<PodContainersPanel pod={pod()} />);
    fireEvent.click(screen.getByText('Environment Variables'));
    const values = () => screen.getAllByTestId('env-value').map((v) => v.textContent);
    expect(values()).toEqual(['••••••••', `${'x'.repeat(35)}...`]);
    fireEvent.click(screen.getByText('Reveal'));
    expect(values()).toEqual(['Secret:db[password]', 'x'.repeat(40)]);
    fireEvent.click(screen.getByText('Mask'));
    fireEvent.change(screen.getByPlaceholderText('Search env variables...'), { target: { value: 'zzz' } });
    expect(screen.getByText('No environment variables match “zzz”')).toBeTruthy();
  });

  it('says so when the pod lists no containers, in its status or its spec', () => {
    show(<PodContainersPanel pod={samplePod({ containers: null, ready: '0/0' })} />);
    expect(screen.getByText('No container details available')).toBeTruthy();
  });
});

describe('PodConditionsPanel and PodEventsPanel', () => {
  it('tones the engine pod’s conditions and names the kind when there are none', () => {
    const conditions = [
      ...(samplePod().conditions as object[]),
      { type: 'DisruptionTarget', status: 'True', reason: 'Evict' },
    ];
    show(<PodConditionsPanel kind="Pod" conditions={conditions} />);
    expect(screen.getAllByRole('listitem').map((li) => li.dataset.tone)).toEqual([
      'healthy',
      'healthy',
      'healthy',
      'healthy',
      'warning',
    ]);
    cleanup();
    show(<PodConditionsPanel kind="Pod" conditions={null} />);
    expect(screen.getByText('No Pod conditions reported by the cluster.')).toBeTruthy();
  });

  it.each([
    [true, [], 'Loading pod events...'],
    [false, [], 'No recent events recorded for this pod.'],
  ])('loading=%s with no events says %s', (loading, events, text) => {
    show(<PodEventsPanel loading={loading} events={events} />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('tags normal events blue and others amber', () => {
    const events = [...sampleEvents(), { type: 'Warning', reason: 'BackOff', message: 'restarting' }];
    show(<PodEventsPanel loading={false} events={events} />);
    expect(screen.getByText('Scheduled').dataset.tone).toBe('normal');
    expect(screen.getByText('BackOff').dataset.tone).toBe('warning');
  });
});
