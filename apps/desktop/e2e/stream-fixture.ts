// What the log and terminal browser tests share: the cluster, a namespace of
// their own, kubectl as admin, and a page whose streams reach the engine
// through the origin proxy.
import type { Page } from 'playwright-core';
import { launchBrowser, origin, removeProfile, startBridge, type Bridge, type Browser, type Cluster } from './harness';

import { routeHandshakes, streamOriginProxy, type StreamOriginProxy } from './stream-origin-proxy';
import type {} from '@/lib/e2e/e2e-hooks';

export interface StreamPage {
  page: Page;
  bridge: Bridge;
  close: () => Promise<void>;
}

export async function openStreamPage(
  cluster: Cluster,
  theme: 'dark' | 'light' = 'dark',
  kubeconfigs = [cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
): Promise<StreamPage> {
  const bridge = await startBridge(kubeconfigs);
  let browser: Browser | undefined;
  let proxy: StreamOriginProxy | undefined;
  try {
    browser = await launchBrowser();
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
    proxy = streamOriginProxy(origin);
    const page = await browser.context.newPage();
    await routeHandshakes(page, proxy);
    await page.addInitScript((t) => {
      localStorage.setItem('lumavane_splash_seen', 'true');
      localStorage.setItem('theme', t);
    }, theme);
    await page.goto(origin);
    await page.waitForFunction(() => window.__lumavaneE2E !== undefined);
    await page.waitForFunction(
      () => window.__lumavaneE2E!.clusterStore.getState().connectionStatus === 'connected',
      undefined,
      { timeout: 30_000 },
    );
    const opened = browser;
    const openedProxy = proxy;
    return {
      page,
      bridge,
      close: async () => {
        await opened.close();
        removeProfile(opened.profile);
        openedProxy.close();
        await bridge.stop();
      },
    };
  } catch (failure) {
    await browser?.close();
    if (browser) removeProfile(browser.profile);
    proxy?.close();
    await bridge.stop();
    throw failure;
  }
}

export const podManifest = (namespace: string, name: string, node: string, containers = ['app']) => ({
  apiVersion: 'v1',
  kind: 'Pod',
  metadata: { name, namespace },
  spec: {
    nodeName: node,
    tolerations: [{ operator: 'Exists' }],
    containers: containers.map((c) => ({ name: c, image: `registry.example/${c}:1` })),
  },
});

// One CRI log line as the fake containers serve them.
export function criLine(second: number, text: string, stream = 'stdout'): string {
  const stamp = `2024-05-01T10:${String(Math.floor(second / 60) % 60).padStart(2, '0')}:${String(second % 60).padStart(2, '0')}.000000000Z`;
  return `${stamp} ${stream} F ${text}\n`;
}
