// The set-up every page test repeats: the bridge with a home of its own
// holding the given kubeconfigs, chromium with a fresh profile, and the page
// loaded until the engine is there.
import { afterEach } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, origin, removeProfile, startBridge, type Bridge, type Browser } from './harness';
import type {} from '@/lib/e2e/e2e-hooks';

export interface WorkspaceOptions {
  // Copied into the engine's data folder before it starts.
  kubeconfigs?: string[];
  // Added to the engine's environment.
  environment?: Record<string, string>;
  // Stored before the first script runs.
  theme?: 'dark' | 'light';
  reducedMotion?: boolean;
  clipboard?: boolean;
  // False shows the splash as on a first start.
  splashSeen?: boolean;
  // Runs once the page exists and before it loads: what must see its first calls.
  beforeLoad?: (page: Page, browser: Browser) => unknown;
  // After the test hooks: until the store has chosen a context, or is connected to it.
  until?: 'hooks' | 'context' | 'connected';
}

export interface Workspace {
  page: Page;
  bridge: Bridge;
  browser: Browser;
  close: () => Promise<void>;
}

export async function openWorkspace(options: WorkspaceOptions = {}): Promise<Workspace> {
  const bridge = await startBridge(options.kubeconfigs ?? [], options.environment);
  let browser: Browser | undefined;
  const close = async () => {
    await browser?.close();
    if (browser) removeProfile(browser.profile);
    await bridge.stop();
  };
  try {
    browser = await launchBrowser();
    if (options.clipboard) await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
    const page = await browser.context.newPage();
    if (options.reducedMotion) await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.addInitScript(
      ({ splashSeen, theme }) => {
        if (splashSeen) localStorage.setItem('lumavane_splash_seen', 'true');
        if (theme) localStorage.setItem('theme', theme);
      },
      { splashSeen: options.splashSeen ?? true, theme: options.theme },
    );
    await options.beforeLoad?.(page, browser);
    await page.goto(origin);
    await page.waitForFunction(() => window.__lumavaneE2E !== undefined);
    if (options.until === 'context') {
      await page.waitForFunction(() => window.__lumavaneE2E!.clusterStore.getState().currentContext !== '');
    } else if (options.until === 'connected') {
      await page.waitForFunction(() => window.__lumavaneE2E!.clusterStore.getState().connectionStatus === 'connected');
    }
    return { page, bridge, browser, close };
  } catch (failure) {
    await close();
    throw failure;
  }
}

// For a file whose tests each open their own workspace: the one open is
// closed after each test, passed or failed.
export function workspacePerTest(): (options?: WorkspaceOptions) => Promise<Workspace> {
  let open: Workspace | undefined;
  afterEach(async () => {
    await open?.close();
    open = undefined;
  });
  return async (options) => {
    await open?.close();
    open = await openWorkspace(options);
    return open;
  };
}
