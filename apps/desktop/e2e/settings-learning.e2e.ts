// Settings, the command palette and a guided tour on a fresh profile, in
// chromium through the bridge against the real engine and the local cluster.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { recordRpcMethods } from './harness';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

// The overview's calls are counted, and any change in the cluster, as files
// running beside this one make, sends the page one more.
const kube = clusterPerFile({ own: true });
const openWorkspace = workspacePerTest();

async function openPage(options: { clock?: boolean } = {}): Promise<{ page: Page; calls: string[] }> {
  let calls: string[] = [];
  const { page } = await openWorkspace({
    kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
    beforeLoad: async (page) => {
      if (options.clock) await page.clock.install();
      calls = recordRpcMethods(page);
    },
  });
  await page.getByTestId('cluster-overview').waitFor();
  return { page, calls };
}

// Stops the page's clock just ahead of the page's time. A machine slow enough
// to pass that mark before the pause reaches the page takes a new one.
async function pauseClock(page: Page) {
  for (;;) {
    const mark = (await page.evaluate(() => Date.now())) + 1_000;
    try {
      await page.clock.pauseAt(mark);
      return;
    } catch (error) {
      if (!String(error).includes('Cannot fast-forward to the past')) throw error;
    }
  }
}

interface OverviewMark {
  __overviewMark?: unknown;
}

const overviewCalls = (calls: string[]) => calls.filter((m) => m === 'clusters.overview').length;

describe('settings, palette and tours', () => {
  it('polls the overview every 30 s once Data & Refresh says so, and keeps the stored form', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, calls } = await openPage({ clock: true });
    await page.keyboard.press('Control+,');
    await page.getByTestId('settings-view').waitFor();
    await page.getByTestId('settings-nav-data-refresh').click();
    await page.getByTestId('settings-refresh-30').click();
    await expect.poll(() => page.getByTestId('settings-refresh-30').getAttribute('aria-pressed')).toBe('true');

    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('lumavane-preferences') ?? 'null'));
    expect(stored).toEqual({
      state: { fontSize: 'md', defaultPageSize: 50, autoRefreshSeconds: 30, reducedMotion: false },
      version: 0,
    });

    // The overview polls while it is the active view; from here on the page's
    // time moves only when the test moves it, so its timer starts in time the
    // test holds.
    await pauseClock(page);
    // Each answer is a new overview object: once the one shown differs from
    // the one marked, the read since the mark is answered and none is left
    // running (a tick while a read is in flight joins it rather than sending
    // another).
    const mark = () =>
      page.evaluate(() => {
        (window as OverviewMark).__overviewMark = window.__lumavaneE2E!.clusterStore.getState().clusterOverview;
      });
    const answered = () =>
      page.evaluate(() => {
        const shown = window.__lumavaneE2E!.clusterStore.getState().clusterOverview;
        return shown !== null && shown !== (window as OverviewMark).__overviewMark;
      });
    await mark();
    await page.getByRole('tab', { name: 'Cluster Overview tab' }).click();
    await page.getByTestId('cluster-overview').waitFor();
    // The view reads the overview as it opens.
    await expect.poll(answered).toBe(true);
    const before = overviewCalls(calls);
    await page.clock.runFor(24_000);
    expect(overviewCalls(calls)).toBe(before);
    await mark();
    await page.clock.runFor(6_000);
    await expect.poll(() => overviewCalls(calls)).toBe(before + 1);
    await expect.poll(answered).toBe(true);
    await page.clock.runFor(30_000);
    await expect.poll(() => overviewCalls(calls)).toBe(before + 2);
  });

  it('reaches views and actions from the keyboard through the palette', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openPage();
    await page.keyboard.press('Control+k');
    const input = page.getByPlaceholder('Type a command, jump to resource, or switch context...');
    await input.waitFor();
    await input.fill('learn');
    await page.keyboard.press('Enter');
    await page.getByTestId('learning-center-view').waitFor();
    await expect.poll(() => page.getByTestId('command-palette').count()).toBe(0);

    await page.keyboard.press('Control+k');
    await input.fill('ns: kube-system');
    await page.keyboard.press('Enter');
    await expect
      .poll(() => page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().currentNamespace))
      .toBe('kube-system');

    await page.keyboard.press('Control+k');
    await input.fill('toggle dark');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('light'))).toBe(true);

    await page.keyboard.press('Control+k');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByTestId('command-palette').count()).toBe(0);
  });

  it('walks the overview tour from its page guide to the end', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openPage();
    const strip = page.getByTestId('learning-context-strip');
    await expect.poll(() => strip.textContent()).toContain('Easy guide');
    await page.getByTestId('learning-guide-me').click();
    const card = page.getByTestId('guided-tour-card');
    for (const [i, title] of [
      'Check which cluster you are viewing',
      'Read the health cards',
      'Inspect the Nodes',
    ].entries()) {
      await expect.poll(() => page.getByTestId('guided-tour-step-label').textContent()).toBe(`Step ${i + 1} of 3`);
      await expect.poll(() => card.textContent()).toContain(title);
      // Each step highlights an element that is on the screen.
      await page.getByTestId('guided-tour-highlight').waitFor();
      await page.keyboard.press('ArrowRight');
    }
    await expect.poll(() => page.getByTestId('guided-tour-overlay').count()).toBe(0);
    await expect.poll(() => page.getByTestId('learning-guide-me').textContent()).toContain('Tour again');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('lumavane-learning') ?? 'null'));
    expect(stored.state.completedTours).toEqual(['overview-tour']);
  });
});
