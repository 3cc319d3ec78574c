// Bringing clusters in and keeping them reachable, in chromium through the
// bridge against the real engine and the local cluster: import by paste, by
// file and by drag-and-drop, switch, repair an endpoint, remove a context,
// and an engine killed during a list.
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { themeShots } from './harness';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

const kube = clusterPerFile({ scratch: 'kubeconfigs' });
const { scratch } = kube;
const openWorkspace = workspacePerTest();

const kubeconfig = (key: string) => kube.cluster.env[key]!;

// The page with the splash already seen, once the store has loaded its contexts.
async function openPage(kubeconfigs: string[]): Promise<Page> {
  return (await openWorkspace({ kubeconfigs })).page;
}

const storeState = (page: Page) =>
  page.evaluate(() => {
    const s = window.__lumavaneE2E!.clusterStore.getState();
    return {
      currentContext: s.currentContext,
      connectionStatus: s.connectionStatus,
      contexts: s.availableContexts.map((c) => c.name),
      pods: s.pods.size,
      hasLoadedPodsOnce: s.hasLoadedPodsOnce,
    };
  });

async function connectedTo(page: Page, context: string) {
  await expect
    .poll(async () => {
      const s = await storeState(page);
      return `${s.currentContext} ${s.connectionStatus}`;
    })
    .toBe(`${context} connected`);
}

const toast = (page: Page, text: string) => page.locator('[data-sonner-toast]', { hasText: text }).first();

describe('cluster connection in the browser', () => {
  it('names the file $KUBECONFIG points at as where the first start found its clusters, with no cluster claims', async (ctx) => {
    kube.skipWithout(ctx);
    const file = kubeconfig('LUMAVANE_KUBECONFIG_ALL');
    const { page } = await openWorkspace({ environment: { KUBECONFIG: file } });
    await page.getByTestId('cluster-onboarding').waitFor();
    const contexts = spawnSync('kubectl', ['--kubeconfig', file, 'config', 'get-contexts', '-o', 'name'], {
      encoding: 'utf8',
    })
      .stdout.split('\n')
      .filter(Boolean);
    expect(contexts.length).toBeGreaterThan(1);
    await expect
      .poll(() => page.getByTestId('onboarding-found').textContent())
      .toBe(`Found ${contexts.length} Clusters in ${file}`);
    // With no cluster, nothing on the status bar speaks for one.
    const bar = (await page.getByTestId('status-bar').textContent()) ?? '';
    expect(bar).not.toMatch(/ns:|Unverified|0 issues|\(\d+ms\)/);
    await page.getByTestId('context-switcher-trigger').click();
    expect(await page.getByRole('status').filter({ hasText: 'clusters' }).textContent()).toBe(
      'No clusters configured yet.',
    );
    await themeShots(page, 'first-start');
  });

  it('imports pasted kubeconfig text from the onboarding panel and connects', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage([]);
    await page.getByTestId('cluster-onboarding').waitFor();
    await page.getByTestId('onboarding-paste').click();
    await page
      .getByTestId('kubeconfig-paste-input')
      .fill(readFileSync(kubeconfig('LUMAVANE_KUBECONFIG_ADMIN'), 'utf8'));
    await page.getByTestId('kubeconfig-main-action').click();
    await toast(page, "Connected to 'lumavane-admin'").waitFor();
    await page.getByTestId('kubeconfig-dialog').waitFor({ state: 'detached' });
    await connectedTo(page, 'lumavane-admin');
    await page.getByTestId('cluster-overview').waitFor();
  });

  it('imports a picked file', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage([]);
    await page.getByTestId('onboarding-browse').click();
    await page.getByTestId('kubeconfig-file-input').setInputFiles(kubeconfig('LUMAVANE_KUBECONFIG_TOKEN'));
    await page.getByTestId('kubeconfig-file-single').waitFor();
    await page.getByTestId('kubeconfig-main-action').click();
    await toast(page, 'Imported 1 context(s)!').waitFor();
    await connectedTo(page, 'lumavane-token');
  });

  it('imports a dropped file and refuses a dropped file that is no kubeconfig', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage([]);
    await page.getByTestId('onboarding-browse').click();
    const drop = async (name: string, text: string) => {
      const transfer = await page.evaluateHandle(
        ([fileName, content]) => {
          const dt = new DataTransfer();
          dt.items.add(new File([content!], fileName!));
          return dt;
        },
        [name, text],
      );
      await page.getByTestId('kubeconfig-drop-zone').dispatchEvent('drop', { dataTransfer: transfer });
    };
    await drop('notes.txt', 'just some notes');
    await page.getByText('Validating syntax...').waitFor();
    expect(await page.getByTestId('kubeconfig-main-action').isDisabled()).toBe(true);

    await drop('admin.kubeconfig', readFileSync(kubeconfig('LUMAVANE_KUBECONFIG_ADMIN'), 'utf8'));
    await page.getByText('1 context(s) found').waitFor();
    await page.getByTestId('kubeconfig-main-action').click();
    await connectedTo(page, 'lumavane-admin');
  });

  it('a batch import names what it imported and the file the engine skipped, with the reason', async (ctx) => {
    kube.skipWithout(ctx);
    // Looks like a kubeconfig to the dialog; the engine finds no context in it.
    const empty = path.join(scratch, 'empty.yaml');
    writeFileSync(empty, 'apiVersion: v1\nkind: Config\nclusters: []\n');
    const page = await openPage([]);
    await page.getByTestId('onboarding-browse').click();
    await page.getByTestId('kubeconfig-file-input').setInputFiles([kubeconfig('LUMAVANE_KUBECONFIG_ADMIN'), empty]);
    await page.getByTestId('kubeconfig-main-action').click();
    await toast(page, "Batch imported 1 config (1 contexts)! Active: 'lumavane-admin'").waitFor();
    const skipped = toast(page, '1 config was not imported');
    await skipped.waitFor();
    expect(await skipped.textContent()).toContain('empty: kubeconfig contains no valid contexts');
    await connectedTo(page, 'lumavane-admin');
  });

  it('opens the endpoint dialog on a server with a path as it is, and Reconnect keeps it', async (ctx) => {
    kube.skipWithout(ctx);
    const server = kube.cluster.env.LUMAVANE_CLUSTER_SERVER!;
    const unreachable = 'https://127.0.0.1:1/prefix';
    const broken = path.join(scratch, 'prefixed.kubeconfig');
    writeFileSync(
      broken,
      readFileSync(kubeconfig('LUMAVANE_KUBECONFIG_ADMIN'), 'utf8').replaceAll(server, unreachable),
    );
    const page = await openPage([broken]);
    await page.getByTestId('cluster-cannot-connect').waitFor();
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().openKubeconfigModal('manage'));
    await page.getByTestId('manage-context-lumavane-admin').getByLabel('Configure API Server IP / Endpoint').click();
    expect(await page.getByTestId('endpoint-modal-input').inputValue()).toBe(unreachable);
    expect(await page.getByTestId('endpoint-modal-target').textContent()).toBe(unreachable);
    expect(await page.getByTestId('endpoint-modal-save').isDisabled()).toBe(true);
    await page.getByTestId('endpoint-modal-cancel').click();
    await page.keyboard.press('Escape');
    await page.getByTestId('kubeconfig-dialog').waitFor({ state: 'detached' });

    await page.getByTestId('connection-reconnect').click();
    await toast(page, `Updated endpoint for 'lumavane-admin' to ${unreachable}`).waitFor();
    const servers = await page.evaluate(() =>
      window.__lumavaneE2E!.clusterStore.getState().availableContexts.map((c) => c.server),
    );
    expect(servers).toEqual([unreachable]);
  });

  it('switches contexts from the manage tab and removes one', async (ctx) => {
    kube.skipWithout(ctx);
    const page = await openPage([kubeconfig('LUMAVANE_KUBECONFIG_ALL')]);
    await connectedTo(page, 'lumavane-admin');
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().openKubeconfigModal('manage'));
    await page.getByTestId('manage-context-lumavane-token').click();
    await toast(page, 'Switched active context to: lumavane-token').waitFor();
    await connectedTo(page, 'lumavane-token');

    await page.getByTestId('manage-context-lumavane-exec').getByLabel('Remove this context').click();
    await page.getByTestId('kubeconfig-confirm-yes').click();
    await toast(page, "Removed context 'lumavane-exec'").waitFor();
    await page.getByTestId('manage-context-lumavane-exec').waitFor({ state: 'detached' });
    expect((await storeState(page)).contexts).not.toContain('lumavane-exec');
  });

  it('repairs the endpoint of a context whose server does not answer', async (ctx) => {
    kube.skipWithout(ctx);
    const server = kube.cluster.env.LUMAVANE_CLUSTER_SERVER!;
    const broken = path.join(scratch, 'broken.kubeconfig');
    writeFileSync(
      broken,
      readFileSync(kubeconfig('LUMAVANE_KUBECONFIG_ADMIN'), 'utf8').replaceAll(server, 'https://127.0.0.1:1'),
    );
    const page = await openPage([broken]);
    await page.getByTestId('cluster-cannot-connect').waitFor();
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().openKubeconfigModal('manage'));
    await page.getByTestId('manage-context-lumavane-admin').getByLabel('Configure API Server IP / Endpoint').click();
    await page.getByTestId('endpoint-modal-input').fill(server);
    await page.getByTestId('endpoint-modal-save').click();
    await toast(page, `Updated endpoint for 'lumavane-admin' to ${server}`).waitFor();
    await page.getByTestId('endpoint-dialog').waitFor({ state: 'detached' });
    await connectedTo(page, 'lumavane-admin');
  });

  it('recovers after the engine is killed during a list', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, bridge, browser } = await openWorkspace({ kubeconfigs: [kubeconfig('LUMAVANE_KUBECONFIG_ADMIN')] });
    await connectedTo(page, 'lumavane-admin');
    await expect.poll(async () => (await storeState(page)).hasLoadedPodsOnce).toBe(true);
    const before = bridge.enginePid();
    expect(before).toBeDefined();
    const calls: string[] = [];
    browser.context.on('request', (request) => {
      if (request.url().endsWith('/api/rpc')) calls.push(JSON.parse(request.postData() ?? '{}').method);
    });

    // A list on its way when the engine dies may fail; the store must not stay broken.
    const listing = page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().loadDeployments());
    process.kill(before!, 'SIGKILL');
    await listing;
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.setState({ connectionStatus: 'checking' }));
    const sent = calls.length;

    // After the restart the event stream reopens and the store fetches again by itself.
    await expect.poll(() => bridge.enginePid()).not.toBe(before);
    await connectedTo(page, 'lumavane-admin');
    await expect
      .poll(() => calls.slice(sent))
      .toEqual(expect.arrayContaining(['clusters.listContexts', 'clusters.diagnose', 'pods.list', 'deployments.list']));
    expect(await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().loadDeployments())).toEqual({
      ok: true,
    });
  });
});
