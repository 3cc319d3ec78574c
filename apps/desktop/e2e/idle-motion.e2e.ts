// A window left alone holds still: on the Overview, Pods and list screens
// against the local cluster no animation runs for ever, and with reduced
// motion (the app's setting or the system's) none runs at all; a spinner
// still turns while a request is out. Chromium through the bridge, the real
// engine and the local cluster.
import { describe, expect, it } from 'vitest';
import type { Page, Route } from 'playwright-core';
import { PREFERENCES_KEY } from '../stores/preferences-store';
import { KEPT_STATE_VERSION } from '../stores/kept-state';
import { clusterPerFile } from './file-cluster';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

const namespace = `idle-e2e-${process.pid}`;
const kube = clusterPerFile({ namespaces: [namespace], setUp: createObjects });
const openWorkspace = workspacePerTest();

const spec = (image: string) => ({
  tolerations: [{ operator: 'Exists' }],
  containers: [{ name: 'app', image: `registry.example/${image}:1` }],
});

// A running pod, one that never leaves Pending, a running Job and a ConfigMap:
// the states whose badges used to pulse.
function createObjects() {
  const items = [
    { apiVersion: 'v1', kind: 'Pod', metadata: { name: 'calm', namespace }, spec: spec('calm') },
    {
      apiVersion: 'v1',
      kind: 'Pod',
      metadata: { name: 'waiting', namespace },
      spec: { ...spec('waiting'), nodeSelector: { 'idle-e2e/none': 'x' } },
    },
    {
      apiVersion: 'batch/v1',
      kind: 'Job',
      metadata: { name: 'batch', namespace },
      spec: { template: { spec: { ...spec('batch'), restartPolicy: 'Never' } } },
    },
    { apiVersion: 'v1', kind: 'ConfigMap', metadata: { name: 'settings', namespace }, data: { mode: 'calm' } },
  ];
  kube.kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
}

interface Running {
  name: string;
  target: string;
  infinite: boolean;
}

// The animations running now, each with what it moves.
const running = (page: Page) =>
  page.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => a.playState === 'running')
      .map((a): Running => {
        const target = (a.effect as KeyframeEffect | null)?.target;
        return {
          name: 'animationName' in a ? String(a.animationName) : 'transitionProperty' in a ? 'transition' : 'script',
          target: target ? `${target.tagName.toLowerCase()}.${String(target.getAttribute('class') ?? '')}` : '',
          infinite: a.effect?.getComputedTiming().iterations === Infinity,
        };
      }),
  );

const endless = async (page: Page) => (await running(page)).filter((a) => a.infinite);

const row = (page: Page, name: string) => page.locator(`[data-testid="list-row"][data-row-key="${namespace}/${name}"]`);

// Each screen with what shows that it has loaded.
const screens: Array<{ nav: string; loaded: (page: Page) => Promise<unknown> }> = [
  { nav: 'overview', loaded: (page) => page.getByTestId('node-card').first().waitFor() },
  { nav: 'pods', loaded: (page) => row(page, 'waiting').waitFor() },
  { nav: 'jobs', loaded: (page) => row(page, 'batch').waitFor() },
  { nav: 'configmaps', loaded: (page) => row(page, 'settings').waitFor() },
];

type Motion = 'full' | 'app setting' | 'system';

async function openApp(motion: Motion): Promise<Page> {
  const { page } = await openWorkspace({
    kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
    reducedMotion: motion === 'system',
    beforeLoad: (p) =>
      motion === 'app setting'
        ? p.addInitScript(
            ({ key, version }) =>
              localStorage.setItem(key, JSON.stringify({ state: { reducedMotion: true }, version })),
            { key: PREFERENCES_KEY, version: KEPT_STATE_VERSION },
          )
        : undefined,
    until: 'connected',
  });
  await page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);
  return page;
}

// Until no animation of the kind `motion` forbids at rest is running, and
// still none a moment later, once the screen's reads have come back.
async function holdsStill(page: Page, motion: Motion, screen: string) {
  const moving = () => (motion === 'full' ? endless(page) : running(page));
  await expect.poll(moving, { message: `${screen} with ${motion} motion` }).toEqual([]);
  await page.waitForTimeout(1000);
  expect(await moving(), `${screen} with ${motion} motion, left alone`).toEqual([]);
}

// Holds every engine call the page makes until the returned function lets them go.
async function holdCalls(page: Page): Promise<() => Promise<void>> {
  const held: Route[] = [];
  let holding = true;
  await page.route('**/api/rpc', (route) => {
    if (holding) held.push(route);
    else void route.continue();
  });
  return async () => {
    holding = false;
    await Promise.all(held.map((route) => route.continue()));
    await page.unroute('**/api/rpc');
  };
}

describe('an idle window', () => {
  const motions: Motion[] = ['full', 'app setting', 'system'];
  for (const motion of motions) {
    it(`runs no animation at rest with ${motion} motion, and a spinner only while a request is out`, async (ctx) => {
      kube.skipWithout(ctx);
      const page = await openApp(motion);
      if (motion === 'app setting') {
        await expect
          .poll(() => page.evaluate(() => document.documentElement.getAttribute('data-reduced-motion')))
          .toBe('true');
      }
      for (const screen of screens) {
        await page.getByTestId(`nav-item-${screen.nav}`).click();
        await screen.loaded(page);
        await holdsStill(page, motion, screen.nav);
      }

      // The ConfigMaps screen is open: its refresh turns its icon while the read is out.
      const release = await holdCalls(page);
      await page.getByRole('button', { name: /^Refresh config ?maps$/i }).click();
      const icon = page.locator('.animate-spin');
      await icon.first().waitFor();
      if (motion === 'full') {
        await expect.poll(async () => (await endless(page)).map((a) => a.name)).toContain('spin');
      } else {
        await expect.poll(() => running(page)).toEqual([]);
      }
      await release();
      await expect.poll(() => icon.count()).toBe(0);
      await holdsStill(page, motion, 'configmaps after its refresh');
    });
  }
});
