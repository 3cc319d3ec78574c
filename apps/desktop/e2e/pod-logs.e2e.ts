// The pod logs dialog in chromium through the bridge against the real engine
// and the KWOK pods of the local cluster: snapshot, timestamps, previous,
// search, download, follow, the end of a log, and an engine restart while
// a log is followed.
import { appendFileSync, chmodSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { bridgeRpc } from './harness';
import { criLine, podManifest, streamPage } from './stream-fixture';
import { patience } from './patience';
import { workspacePerTest } from './workspace';

const namespace = `logs-e2e-${process.pid}`;
const kube = clusterPerFile({ namespaces: [namespace], scratch: 'logs', setUp: createObjects });
const { kubectl, scratch } = kube;
const followedLog = path.join(scratch, 'followed.log');
const finishedLog = path.join(scratch, 'finished.log');

function logsObject(pod: string, file: string, previousFile: string, follow: boolean) {
  return {
    apiVersion: 'kwok.x-k8s.io/v1alpha1',
    kind: 'Logs',
    metadata: { name: pod, namespace },
    spec: { logs: [{ containers: ['app'], logsFile: file, previousLogsFile: previousFile, follow }] },
  };
}

async function createObjects() {
  chmodSync(scratch, 0o755);
  writeFileSync(followedLog, criLine(0, 'first') + criLine(1, 'second') + criLine(2, 'third'));
  writeFileSync(path.join(scratch, 'followed-previous.log'), criLine(0, 'old instance'));
  writeFileSync(finishedLog, criLine(0, 'job started') + criLine(1, 'GET /healthz 200') + criLine(2, 'job done'));
  const node = kube.cluster.env.LUMAVANE_CLUSTER_NODE_0!;
  const items = [
    podManifest(namespace, 'web-1', node, ['app', 'sidecar']),
    podManifest(namespace, 'tail-1', node),
    logsObject('tail-1', followedLog, path.join(scratch, 'followed-previous.log'), true),
    podManifest(namespace, 'done-1', node),
    // KWOK follows every log for as long as the client reads; the one stream
    // the engine ends is that of a previous instance the cluster does not
    // have. The missing file's name carries the API server's wording.
    logsObject('done-1', finishedLog, path.join(scratch, 'previous terminated container not found'), true),
  ];
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
  kubectl(
    '',
    '-n',
    namespace,
    'wait',
    '--for=condition=Ready',
    'pod/web-1',
    'pod/tail-1',
    'pod/done-1',
    '--timeout=60s',
  );
  // The previous instance is only offered for a container that restarted.
  kubectl(
    '',
    '-n',
    namespace,
    'patch',
    'pod',
    'web-1',
    '--subresource=status',
    '--type=strategic',
    '-p',
    JSON.stringify({ status: { containerStatuses: [{ name: 'app', restartCount: 2 }] } }),
  );
  // KWOK serves the cluster's default log until it has read the Logs object.
  for (const [pod, line] of [
    ['tail-1', 'first'],
    ['done-1', 'job done'],
  ]) {
    await vi.waitFor(
      () => {
        if (!kubectl('', '-n', namespace, 'logs', pod!, '-c', 'app').includes(line!))
          throw new Error(`KWOK did not take up the Logs object of ${pod}`);
      },
      { timeout: patience, interval: 300 },
    );
  }
}

const openWorkspace = workspacePerTest();

const dialog = (page: Page) => page.getByTestId('pod-logs-dialog');
// The text of each shown line, without its line number.
const shownLines = (page: Page) =>
  dialog(page)
    .getByTestId('log-line')
    .evaluateAll((rows) => rows.map((row) => row.lastElementChild?.textContent ?? ''));
const streamRequests = (page: Page) => {
  const urls: string[] = [];
  page.on('request', (r) => {
    if (r.url().includes('/api/stream/logs')) urls.push(r.url());
  });
  return urls;
};

async function openLogs(page: Page, pod: string, container?: string) {
  await page.evaluate(
    ([name, ns, c]) =>
      window.__lumavaneE2E!.clusterStore.getState().openLogsModal({ name, namespace: ns, container: c }),
    [pod, namespace, container] as const,
  );
  await dialog(page).waitFor();
}

describe('the pod logs dialog', () => {
  it('shows snapshots with timestamps and the previous instance, searches, downloads, follows and sees a log end', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace(streamPage(kube.cluster));
    const requests = streamRequests(page);
    await page.waitForFunction(
      (ns) =>
        window.__lumavaneE2E!.clusterStore.getState().pods.get(`${ns}/web-1`)?.containers?.[0]?.restartCount === 2,
      namespace,
    );

    // The reference names no container: the first answer's container is chosen.
    await openLogs(page, 'web-1');
    await dialog(page).getByText('listening on :8080').first().waitFor();
    await expect.poll(() => dialog(page).textContent()).toContain('Active container: app');
    expect(await dialog(page).getByTestId('logs-mode-badge').textContent()).toBe('SNAPSHOT');
    expect(await shownLines(page)).toContain('this line was written in two parts');

    await dialog(page).getByRole('button', { name: 'Timestamps' }).click();
    await dialog(page).getByTestId('log-timestamp').first().waitFor();
    expect(await dialog(page).getByTestId('log-timestamp').first().textContent()).toMatch(/^2024-05-01T10:00:00/);

    await dialog(page).getByTestId('logs-search').fill('GET');
    await expect.poll(() => dialog(page).getByTestId('log-line').count()).toBe(2);
    expect(await dialog(page).getByTestId('logs-line-count').textContent()).toBe('Lines: 2 (filtered)');
    await dialog(page).getByTestId('logs-search').fill('');

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      dialog(page).getByRole('button', { name: 'Download logs to file' }).click(),
    ]);
    expect(download.suggestedFilename()).toBe('web-1-app.log');
    const saved = readFileSync((await download.path())!, 'utf8');
    expect(saved).toContain('GET /api/items 200');
    expect(saved.split('\n')).toHaveLength(6);

    await dialog(page).getByRole('button', { name: 'Timestamps' }).click();
    await dialog(page).getByRole('button', { name: 'Previous' }).click();
    await dialog(page).getByText('fatal error: out of memory').waitFor();
    expect((await shownLines(page)).join('\n')).not.toContain('GET /healthz');
    await dialog(page).getByRole('button', { name: 'Previous' }).click();
    await dialog(page).getByText('GET /healthz 200').waitFor();

    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'hidden' });
    expect(await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().logsModalPod)).toBeNull();

    // A stream that ends is closed by the dialog instead of being left to
    // the browser, which would reconnect and replay it.
    await openLogs(page, 'done-1', 'app');
    await dialog(page).getByText('job done').waitFor();
    await dialog(page).getByRole('button', { name: 'Previous' }).click();
    await dialog(page).getByTestId('logs-no-previous').waitFor();
    await dialog(page).getByRole('button', { name: 'Follow' }).click();
    await expect.poll(() => dialog(page).getByTestId('logs-mode-badge').textContent()).toBe('LIVE STREAM');
    await dialog(page).getByTestId('logs-stream-stopped').waitFor();
    expect(await dialog(page).getByTestId('logs-stream-stopped').getAttribute('data-stop')).toBe('ended');
    expect(requests).toHaveLength(1);
    const url = new URL(requests[0]!);
    expect(url.searchParams.get('context')).toBe('lumavane-admin');
    expect(url.searchParams.get('container')).toBe('app');
    expect(url.searchParams.get('previous')).toBe('true');

    // Resuming opens the stream once more, and it ends again.
    await dialog(page).getByTestId('logs-resume').click();
    await expect.poll(() => requests.length).toBe(2);
    await dialog(page).getByTestId('logs-stream-stopped').waitFor();
    expect(await dialog(page).getByTestId('logs-stream-stopped').getAttribute('data-stop')).toBe('ended');
    // Back to the current instance: the live log of the container.
    await dialog(page).getByRole('button', { name: 'Return to Active Running Logs' }).click();
    await expect.poll(() => shownLines(page)).toEqual(['job started', 'GET /healthz 200', 'job done']);
    expect(requests).toHaveLength(3);
  });

  it('keeps "Previous" with the pod and container it was chosen for', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace(streamPage(kube.cluster));
    await page.waitForFunction(
      (ns) =>
        window.__lumavaneE2E!.clusterStore.getState().pods.get(`${ns}/web-1`)?.containers?.[0]?.restartCount === 2,
      namespace,
    );
    const previous = () => dialog(page).getByRole('button', { name: 'Previous' });
    const closeLogs = async () => {
      await dialog(page).getByRole('button', { name: 'Close dialog' }).click();
      await dialog(page).waitFor({ state: 'hidden' });
    };
    // Read from the instance now running: lines shown, none of the previous one's, and no "nothing before".
    const showsCurrent = async () => {
      await expect.poll(async () => (await shownLines(page)).length).toBeGreaterThan(0);
      expect(await previous().getAttribute('aria-pressed')).toBe('false');
      expect((await shownLines(page)).join('\n')).not.toContain('fatal error: out of memory');
      expect(await dialog(page).getByTestId('logs-no-previous').count()).toBe(0);
    };

    await openLogs(page, 'web-1', 'app');
    await dialog(page).getByText('listening on :8080').first().waitFor();
    await previous().click();
    await dialog(page).getByText('fatal error: out of memory').waitFor();
    expect(await previous().getAttribute('aria-pressed')).toBe('true');

    // The pod's other container, which never restarted.
    await closeLogs();
    await openLogs(page, 'web-1', 'sidecar');
    await dialog(page).getByText('sidecar: proxy ready').waitFor();
    await showsCurrent();

    // The next pod opened.
    await closeLogs();
    await openLogs(page, 'done-1', 'app');
    await dialog(page).getByText('job done').waitFor();
    await showsCurrent();

    // And the first pod again, opened anew.
    await closeLogs();
    await openLogs(page, 'web-1', 'app');
    await dialog(page).getByText('listening on :8080').first().waitFor();
    await showsCurrent();
  });

  it('follows a growing log, and offers to resume it with new credentials after an engine restart', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, bridge } = await openWorkspace(streamPage(kube.cluster));
    const requests = streamRequests(page);
    await openLogs(page, 'tail-1', 'app');
    await dialog(page).getByText('third').waitFor();
    await dialog(page).getByRole('button', { name: 'Follow' }).click();
    await expect.poll(() => requests.length).toBe(1);
    await expect.poll(() => shownLines(page)).toEqual(['first', 'second', 'third']);

    for (let i = 0; i < 3; i++) appendFileSync(followedLog, criLine(10 + i, `written later ${i}`));
    await dialog(page).getByText('written later 2').waitFor();
    expect(await dialog(page).getByTestId('logs-stream-stopped').count()).toBe(0);

    // Search works while lines arrive.
    await dialog(page).getByTestId('logs-search').fill('later');
    appendFileSync(followedLog, criLine(20, 'written later 3') + criLine(21, 'unrelated'));
    await expect.poll(() => dialog(page).getByTestId('log-line').count()).toBe(4);
    await dialog(page).getByTestId('logs-search').fill('');

    const before = bridge.enginePid();
    expect(before).toBeDefined();
    process.kill(before!, 'SIGKILL');
    await dialog(page).getByTestId('logs-stream-stopped').waitFor();
    expect(await dialog(page).getByTestId('logs-stream-stopped').getAttribute('data-stop')).toBe('failed');
    // The lines read before the restart stay shown.
    expect(await shownLines(page)).toContain('unrelated');
    await expect.poll(() => bridge.enginePid()).not.toBe(before);
    await expect.poll(async () => (await bridgeRpc('handshake', {})).result !== undefined).toBe(true);

    await dialog(page).getByTestId('logs-resume').click();
    await expect.poll(() => requests.length).toBe(2);
    await dialog(page).getByText('unrelated').waitFor();
    appendFileSync(followedLog, criLine(30, 'after the restart'));
    await dialog(page).getByText('after the restart').waitFor();
    const token = (u: string) => new URL(u).searchParams.get('token');
    expect(token(requests[1]!)).not.toBe(token(requests[0]!));
    expect(await dialog(page).getByTestId('logs-stream-stopped').count()).toBe(0);
  });
});
