// The transport in chromium through the bridge against the real engine: calls,
// engine errors, and the event stream across an engine restart.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page, Response } from 'playwright-core';
import {
  bridgeRpc,
  engineLacks,
  kubectlAs,
  missingPieces,
  skipBecause,
  startBridge,
  startCluster,
  themeShots,
  type Browser,
  type Cluster,
} from './harness';
import { workspacePerTest } from './workspace';
import { podManifest } from './stream-fixture';

let cluster: Cluster | undefined;

const openWorkspace = workspacePerTest();
afterAll(() => cluster?.stop());

beforeAll(() => {
  const missing = missingPieces();
  if (missing) throw new Error(`cannot run the browser tests: ${missing}`);
});

// `watch` sees the browser before the page loads, so the store's first calls are seen too.
async function openPage(kubeconfigs: string[] = [], watch?: (browser: Browser) => void): Promise<Page> {
  const workspace = await openWorkspace({
    kubeconfigs,
    splashSeen: false,
    beforeLoad: (_page, browser) => watch?.(browser),
  });
  return workspace.page;
}

// What the engine answers to one call, from a bridge of its own without a page.
async function probe<T>(ask: () => Promise<T>): Promise<T> {
  const bridge = await startBridge();
  try {
    return await ask();
  } finally {
    await bridge.stop();
  }
}

// window.__lumavaneE2E is declared by the hooks module of the end-to-end build.
import type {} from '@/lib/e2e/e2e-hooks';

describe('the transport through the bridge', () => {
  it('turns an engine error into an error value that explainError sorts', async () => {
    const page = await openPage();
    const outcome = await page.evaluate(async () => {
      const hooks = window.__lumavaneE2E!;
      try {
        await hooks.rpc('no.such.method');
        return { resolved: true };
      } catch (error) {
        const { code, message } = error as { code?: number | string; message: string };
        return { code, message, explanation: hooks.explainError({ code: String(code), message }).id };
      }
    });
    expect(outcome).toEqual({ code: -32601, message: "Method 'no.such.method' not found", explanation: 'not-found' });
  });

  it('round-trips "clusters.listContexts" to the test cluster', async (ctx) => {
    const lacking = await probe(() => engineLacks('clusters.listContexts'));
    skipBecause(ctx, lacking, 'the engine does not answer "clusters.listContexts" yet');

    const started = startCluster();
    skipBecause(ctx, typeof started === 'string', typeof started === 'string' ? started : '');
    cluster = started as Cluster;
    const admin = cluster.env.LUMAVANE_KUBECONFIG_ADMIN!;

    let resolveListed: (response: Response) => void = () => {};
    const listed = new Promise<Response>((resolve) => (resolveListed = resolve));
    const page = await openPage([admin], ({ context }) =>
      context.on('response', (response) => {
        if (response.url().endsWith('/api/rpc') && response.request().postData()?.includes('"clusters.listContexts"'))
          resolveListed(response);
      }),
    );
    const answer = (await (await listed).json()) as { result?: { contexts?: Array<{ name: string }> } };
    expect(answer.result?.contexts?.length).toBeGreaterThan(0);
    const viaTransport = await page.evaluate(() => window.__lumavaneE2E!.rpc('clusters.listContexts'));
    expect(viaTransport).toEqual(answer.result);
  });

  it('opens the event stream with the handshake credentials and reopens it after an engine restart', async (ctx) => {
    const handshake = (
      await probe(() =>
        bridgeRpc('handshake', { clientVersion: '0.1.0', protocolVersion: '1.0.0', capabilities: ['stream'] }),
      )
    ).result as { streamPort?: number; streamToken?: string } | undefined;
    skipBecause(
      ctx,
      !handshake?.streamPort || !handshake.streamToken,
      'the engine\'s "handshake" returns no streamPort and streamToken yet (its stream server with "/api/stream/events" is not built)',
    );

    const handshakes: Array<{ streamPort: number; streamToken: string }> = [];
    const streams: string[] = [];
    const { bridge } = await openWorkspace({
      splashSeen: false,
      beforeLoad: (_page, { context }) => {
        context.on('response', async (response) => {
          if (response.url().endsWith('/api/rpc') && response.request().postData()?.includes('"handshake"')) {
            const body = (await response.json().catch(() => ({}))) as {
              result?: { streamPort: number; streamToken: string };
            };
            if (body.result) handshakes.push(body.result);
          }
        });
        context.on('request', (request) => {
          if (request.url().includes('/api/stream/events')) streams.push(request.url());
        });
      },
    });
    const streamUrl = (h: { streamPort: number; streamToken: string }) =>
      `http://127.0.0.1:${h.streamPort}/api/stream/events?token=${encodeURIComponent(h.streamToken)}`;
    // The handshake's body is read after its response came, so the stream may be seen first.
    await expect.poll(() => Math.min(handshakes.length, streams.length)).toBeGreaterThan(0);
    expect(streams[0]).toBe(streamUrl(handshakes[0]!));

    const before = bridge.enginePid();
    expect(before).toBeDefined();
    process.kill(before!, 'SIGKILL');
    await expect.poll(() => handshakes.length).toBeGreaterThan(1);
    await expect.poll(() => streams.at(-1)).toBe(streamUrl(handshakes.at(-1)!));
    expect(bridge.enginePid()).not.toBe(before);
    expect(handshakes.at(-1)!.streamToken).not.toBe(handshakes[0]!.streamToken);
  });

  it('says the screens are not current while the engine refuses the page its event stream, and catches up once it is back', async (ctx) => {
    const started = cluster ?? startCluster();
    skipBecause(ctx, typeof started === 'string', typeof started === 'string' ? started : '');
    cluster = started as Cluster;
    const kubectl = kubectlAs(cluster);
    const namespace = `stream-refused-${process.pid}`;
    kubectl('', 'create', 'namespace', namespace);
    try {
      // Every handshake's token is one the engine's stream server refuses, until the route goes.
      let refusing = true;
      const page = await openPage([cluster.env.LUMAVANE_KUBECONFIG_ADMIN!], ({ context }) =>
        context.route('**/api/rpc', async (route) => {
          if (!refusing || !(route.request().postData() ?? '').includes('"handshake"')) return route.continue();
          const response = await route.fetch();
          const json = (await response.json()) as { result?: { streamToken?: string } };
          if (json.result) json.result.streamToken = 'not-the-token';
          await route.fulfill({ response, json });
        }),
      );
      const words =
        /^Not current — no changes reach this page since .* \(the engine refused the event stream to this page\); retrying$/;
      const overviewBanner = page.getByTestId('overview-not-current');
      await expect.poll(() => overviewBanner.textContent().catch(() => null)).toMatch(words);

      await page.getByTestId('nav-item-pods').click();
      const listBanner = page.getByTestId('list-not-current');
      await expect.poll(() => listBanner.textContent().catch(() => null)).toMatch(words);
      await themeShots(page, 'pods-stream-refused');
      // A pod made meanwhile cannot reach the page.
      kubectl(
        JSON.stringify(podManifest(namespace, 'made-while-refused', cluster.env.LUMAVANE_CLUSTER_NODE_0!)),
        'apply',
        '-f',
        '-',
      );
      const hasPod = () =>
        page.evaluate(
          (ns) =>
            window
              .__lumavaneE2E!.clusterStore.getState()
              .pods.toArray()
              .some((p) => p.namespace === ns),
          namespace,
        );

      refusing = false;
      await listBanner.waitFor({ state: 'detached' });
      // Back, the page reads again what it missed: the pod kubectl lists.
      await expect.poll(hasPod).toBe(true);
      expect(kubectl('', 'get', 'pods', '-n', namespace, '-o', 'name').trim()).toBe('pod/made-while-refused');
      expect(await page.getByTestId('list-footer-not-current').count()).toBe(0);
    } finally {
      kubectl('', 'delete', 'namespace', namespace, '--ignore-not-found', '--wait=false');
    }
  });
});
