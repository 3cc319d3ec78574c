// The diagnosis, port-forward and network observability screens in chromium
// through the bridge against the real engine and the local cluster: KWOK
// pods whose failing states are written into their status as a kubelet
// would, port forwards that KWOK sends to the cluster's echo server, and
// Hubble flows from the engine tests' relay behind a relay Service.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { connect } from 'node:net';
import path from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { repoDir } from './harness';
import { patience } from './patience';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';
import { reportCrashLoop } from './crash-loop';

const namespace = `network-e2e-${process.pid}`;
const shots = process.env.LUMAVANE_E2E_SHOTS;

const kube = clusterPerFile({ namespaces: [namespace], setUp: createObjects });
const { kubectl } = kube;
const apply = (ns: string, ...items: object[]) =>
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-n', ns, '-f', '-');

const pod = (name: string, spec: object = {}, labels: Record<string, string> = {}) => ({
  apiVersion: 'v1',
  kind: 'Pod',
  metadata: { name, labels },
  spec: { containers: [{ name: 'app', image: 'registry.example/app:1', ports: [{ containerPort: 8080 }] }], ...spec },
});

async function running(name: string) {
  await vi.waitFor(
    () => {
      const phase = kubectl('', 'get', 'pod', '-n', namespace, name, '-o', 'jsonpath={.status.phase}');
      if (phase !== 'Running') throw new Error(`${name} is ${phase || 'not there'}`);
    },
    { timeout: patience, interval: 250 },
  );
}

async function createObjects() {
  apply(
    namespace,
    pod('crasher'),
    // No node carries the label, so the scheduler keeps it Pending.
    pod('stranded', { nodeSelector: { 'lumavane.test/nowhere': 'true' } }),
    pod('web-0', {}, { app: 'web' }),
    {
      apiVersion: 'v1',
      kind: 'Service',
      metadata: { name: 'web' },
      spec: { selector: { app: 'web' }, ports: [{ port: 80, targetPort: 8080 }] },
    },
    {
      apiVersion: 'v1',
      kind: 'Service',
      metadata: { name: 'nobody' },
      spec: { selector: { app: 'nobody' }, ports: [{ port: 80 }] },
    },
  );
  await running('crasher');
  await running('web-0');
  reportCrashLoop(kubectl, namespace, 'crasher', 5);
}

const openWorkspace = workspacePerTest();

async function openPage(theme: 'dark' | 'light' = 'dark'): Promise<Page> {
  const workspace = await openWorkspace({
    kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
    theme,
    until: 'connected',
  });
  return workspace.page;
}

async function shot(page: Page, name: string) {
  if (shots) await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: false });
}

// The screen as it is, then in the light theme, then back in the dark one.
async function shotBoth(page: Page, name: string) {
  if (!shots) return;
  const theme = (dark: boolean) =>
    page.evaluate((d) => {
      document.documentElement.classList.toggle('dark', d);
      document.documentElement.classList.toggle('light', !d);
    }, dark);
  await shot(page, `${name}-dark`);
  await theme(false);
  await shot(page, `${name}-light`);
  await theme(true);
}

// Sends the bytes through the forward and reads the echo server's answer to its end.
function roundTrip(port: number, bytes: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1', () => socket.end(bytes));
    let back = '';
    socket.on('data', (chunk) => (back += chunk.toString()));
    socket.on('end', () => resolve(back));
    socket.on('error', reject);
    socket.setTimeout(15_000, () => socket.destroy(new Error('no answer through the forward')));
  });
}

describe('diagnosis and network screens in the browser', () => {
  it('diagnoses a crash-looping and a pending pod in the context the view shows', async (ctx) => {
    kube.skipWithout(ctx);
    for (const theme of ['dark', 'light'] as const) {
      const page = await openPage(theme);
      const show = (name: string) =>
        page.evaluate(
          ([ns, n]) =>
            window.__lumavaneE2E!.showPodDiagnosis({ contextName: 'lumavane-admin', namespace: ns!, name: n! }),
          [namespace, name],
        );
      await show('crasher');
      const panel = page.getByTestId('pod-troubleshooting-assistant');
      await expect.poll(() => panel.getByTestId('pod-diagnosis-severity').textContent()).toBe('Critical');
      await expect
        .poll(() => panel.getByTestId('pod-diagnosis-container').textContent())
        .toContain('Waiting · not ready');
      expect(await panel.getByTestId('pod-diagnosis-container').textContent()).toContain('restarts 5');
      expect(await panel.getByTestId('pod-diagnosis-commands').textContent()).toMatch(
        new RegExp(`kubectl --context lumavane-admin --kubeconfig \\S+ describe pod -n ${namespace} crasher`),
      );
      await shot(page, `pod-diagnosis-crasher-${theme}`);
      await panel.getByTestId('pod-diagnosis-commands').scrollIntoViewIfNeeded();
      await shot(page, `pod-diagnosis-crasher-commands-${theme}`);

      await show('stranded');
      await expect.poll(() => panel.getByTestId('pod-diagnosis-summary').textContent()).toContain('scheduling');
      await shot(page, `pod-diagnosis-stranded-${theme}`);
    }
  });

  it('checks a service with endpoints and one without', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage();
    const open = (serviceName: string) =>
      page.evaluate(
        ([ns, s]) =>
          window.__lumavaneE2E!.clusterStore.getState().openServiceDiagnostics({ namespace: ns!, serviceName: s! }),
        [namespace, serviceName],
      );
    const modal = page.getByTestId('service-diagnostics-modal');
    await open('web');
    await modal.getByText('1 ready address(es), 0 not ready').waitFor();
    expect(await modal.getByTestId('service-diagnostics-summary').textContent()).not.toBe('Failing');
    await shotBoth(page, 'service-diagnostics-web');
    await page.getByRole('button', { name: 'Close diagnostics' }).click();
    await modal.waitFor({ state: 'detached' });

    await open('nobody');
    await modal.getByText('No endpoint addresses are registered.').waitFor();
    await expect.poll(() => modal.getByTestId('service-diagnostics-summary').textContent()).toBe('Failing');
    await shotBoth(page, 'service-diagnostics-nobody');
  });

  it('starts a forward to a pod, moves bytes, shows it stopped when its pod goes, and stops another', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage();
    await page.getByTestId('nav-item-portforwards').click();
    await page.getByTestId('port-forwards-view').waitFor();
    await page.getByTestId('port-forward-namespace').click();
    await page.getByLabel('Search Port forward namespace').fill(namespace);
    await page.getByRole('option', { name: namespace }).click();
    await page.getByTestId('port-forward-target-kind').click();
    await page.getByRole('option', { name: 'Pod' }).click();
    await page.getByTestId('port-forward-target').click();
    await page.getByRole('option', { name: 'web-0' }).click();
    await page.getByTestId('port-forward-remote-port').fill('8080');
    await page.getByTestId('port-forward-start').click();

    const row = page.getByTestId('portforwards-row').filter({ hasText: 'web-0' });
    await row.waitFor();
    const local = await row.getByText(/^127\.0\.0\.1:\d+$/).textContent();
    const port = Number(local!.split(':')[1]);
    expect(await roundTrip(port, 'hello through the tunnel')).toBe('hello through the tunnel');
    await expect.poll(() => row.getByTestId('port-forward-traffic').textContent()).toBe('↑ 24 B · ↓ 24 B');
    await shotBoth(page, 'port-forwards-active');

    kubectl('', 'delete', 'pod', '-n', namespace, 'web-0', '--wait=false');
    await expect.poll(() => row.getByText('stopped').count()).toBe(1);
    expect(await row.getByTestId('port-forward-last-error').textContent()).toContain('pod web-0');
    expect(await row.getByRole('button', { name: /^Stop port forward/ }).count()).toBe(0);

    apply(namespace, pod('web-1', {}, { app: 'web' }));
    await running('web-1');
    await page.getByTestId('port-forward-target-kind').click();
    await page.getByRole('option', { name: 'Service' }).click();
    await page.getByTestId('port-forward-target').click();
    await page.getByRole('option', { name: 'web', exact: true }).click();
    await page.getByTestId('port-forward-start').click();
    const second = page.getByTestId('portforwards-row').filter({ hasText: 'pod web-1' });
    await second.waitFor();
    await second.getByRole('button', { name: /^Stop port forward/ }).click();
    await expect.poll(() => second.getByText('stopped').count()).toBe(1);
    await shotBoth(page, 'port-forwards-stopped');
  });

  it('says so without Cilium, and shows Hubble flows from the relay when Cilium runs', async (ctx) => {
    kube.skipWithout(ctx);
    const relayBinary = [
      process.env.LUMAVANE_HUBBLE_TEST_RELAY,
      path.join(repoDir, 'build', 'apps', 'desktop', 'contract', 'interface_hubble_test_relay'),
    ].find((p) => p && existsSync(p));
    if (!relayBinary) throw new Error('the test relay is not built (interface_hubble_test_relay)');

    const page = await openPage();
    await page.getByTestId('nav-item-cilium').click();
    await page.getByTestId('network-observability-overview').waitFor();
    await expect.poll(() => page.getByTestId('hubble-badge').textContent()).toBe('Standard networking');
    expect(await page.getByTestId('network-observability-detection-note').textContent()).toContain(
      'Provider-specific policy and flow views are not available for',
    );
    await shotBoth(page, 'network-observability-generic');

    const relay: ChildProcess = spawn(relayBinary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    try {
      const relayPort = await new Promise<number>((resolve, reject) => {
        relay.stdout!.once('data', (chunk: Buffer) => resolve(Number(chunk.toString().trim())));
        relay.once('exit', (code) => reject(new Error(`the relay ended with ${code}`)));
      });
      // A Cilium agent pod, and the relay Service whose pod port KWOK sends to the relay.
      apply(
        'kube-system',
        {
          ...pod('cilium-e2e', {}, { 'k8s-app': 'cilium' }),
          spec: { containers: [{ name: 'cilium-agent', image: 'quay.io/cilium/cilium:v1.16.0' }] },
        },
        {
          ...pod('hubble-relay-e2e'),
          spec: {
            containers: [
              {
                name: 'hubble-relay',
                image: 'quay.io/cilium/hubble-relay:v1.16.0',
                ports: [{ name: 'grpc', containerPort: 4245 }],
              },
            ],
          },
        },
        {
          apiVersion: 'kwok.x-k8s.io/v1alpha1',
          kind: 'PortForward',
          metadata: { name: 'hubble-relay-e2e' },
          spec: { forwards: [{ ports: [4245], target: { address: '127.0.0.1', port: relayPort } }] },
        },
        {
          apiVersion: 'v1',
          kind: 'Service',
          metadata: { name: 'hubble-relay' },
          spec: { ports: [{ name: 'grpc', port: 443, targetPort: 4245 }] },
        },
        {
          apiVersion: 'v1',
          kind: 'Endpoints',
          metadata: { name: 'hubble-relay' },
          subsets: [
            {
              addresses: [
                { ip: '10.244.9.9', targetRef: { kind: 'Pod', namespace: 'kube-system', name: 'hubble-relay-e2e' } },
              ],
              ports: [{ name: 'grpc', port: 4245 }],
            },
          ],
        },
      );
      await page.getByRole('button', { name: 'Refresh network observability' }).click();
      await expect.poll(() => page.getByTestId('cni-provider-badge').textContent()).toBe('Cilium installed');
      await expect.poll(() => page.getByTestId('hubble-badge').textContent()).toBe('Hubble relay');
      await page.getByTestId('cilium-tab-flows').click();
      // KWOK takes up the PortForward object a moment after it was made.
      await expect
        .poll(
          async () => {
            if (await page.getByTestId('hubble-load-flows').isEnabled())
              await page.getByTestId('hubble-load-flows').click();
            return page.getByTestId('cilium-flow-row').count();
          },
          { interval: 2_000 },
        )
        .toBeGreaterThan(0);
      const rows = page.getByTestId('cilium-flow-row');
      expect(await rows.first().textContent()).toContain('FORWARDED');
      expect(await rows.filter({ hasText: 'DROPPED' }).first().textContent()).toContain('(POLICY_DENIED)');
      await page.getByTestId('hubble-load-flows').getByText('Load Flows').waitFor();
      await shotBoth(page, 'network-observability-flows');
    } finally {
      relay.stdin!.end();
      kubectl(
        '',
        'delete',
        '-n',
        'kube-system',
        'pod/cilium-e2e',
        'pod/hubble-relay-e2e',
        'portforwards.kwok.x-k8s.io/hubble-relay-e2e',
        'service/hubble-relay',
        'endpoints/hubble-relay',
        '--ignore-not-found',
        '--wait=false',
      );
    }
  });
});
