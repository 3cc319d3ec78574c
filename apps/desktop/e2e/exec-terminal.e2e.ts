// The exec dialog in chromium through the bridge against the real engine and
// the KWOK pods of the local cluster: a TTY shell with resize and paste, the
// help for a container without a shell, and the Command Runner with a
// change of directory and coloured output.
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { storedKubeconfig } from './harness';
import { podManifest, streamPage } from './stream-fixture';
import { workspacePerTest } from './workspace';

const namespace = `exec-e2e-${process.pid}`;
const kube = clusterPerFile({ namespaces: [namespace], scratch: 'exec', setUp: createObjects });
const { kubectl, scratch } = kube;

function createObjects() {
  const node = kube.cluster.env.LUMAVANE_CLUSTER_NODE_0!;
  const items = [
    podManifest(namespace, 'shell-1', node, ['app', 'sidecar']),
    podManifest(namespace, 'bare-1', node),
    // No command can start in this container: its working directory is missing.
    {
      apiVersion: 'kwok.x-k8s.io/v1alpha1',
      kind: 'Exec',
      metadata: { name: 'bare-1', namespace },
      spec: { execs: [{ containers: ['app'], local: { workDir: path.join(scratch, 'no-such-dir') } }] },
    },
  ];
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
  kubectl('', '-n', namespace, 'wait', '--for=condition=Ready', 'pod/shell-1', 'pod/bare-1', '--timeout=60s');
}

const openWorkspace = workspacePerTest();

const dialog = (page: Page) => page.getByTestId('exec-dialog');
const screenText = (page: Page) => dialog(page).locator('.xterm-rows').innerText();

async function openExec(page: Page, pod: string) {
  await page.waitForFunction(([ns, name]) => window.__lumavaneE2E!.clusterStore.getState().pods.has(`${ns}/${name}`), [
    namespace,
    pod,
  ] as const);
  await page.evaluate(
    ([name, ns]) => window.__lumavaneE2E!.clusterStore.getState().openExecModal({ name, namespace: ns }),
    [pod, namespace] as const,
  );
  await dialog(page).waitFor();
}

async function typeLine(page: Page, text: string) {
  await dialog(page).locator('.xterm-helper-textarea').focus();
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

describe('the exec dialog', () => {
  it('runs a TTY shell that follows the dialog size, pastes, keeps Escape and outside clicks, and asks before closing', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace(streamPage(kube.cluster));
    const sockets: string[] = [];
    const closed: string[] = [];
    page.on('websocket', (ws) => {
      sockets.push(ws.url());
      ws.on('close', () => closed.push(ws.url()));
    });
    await openExec(page, 'shell-1');
    await expect.poll(() => dialog(page).getByTestId('terminal-status').getAttribute('data-status')).toBe('connected');
    const url = new URL(sockets[0]!);
    expect(url.searchParams.get('context')).toBe('lumavane-admin');
    expect(url.searchParams.get('container')).toBe('app');
    expect(url.searchParams.get('shell')).toBe('auto');

    await typeLine(page, 'echo mark-$((6*7))');
    await expect.poll(() => screenText(page)).toContain('mark-42');

    // The shell's own idea of its size, once its answer to this very question is shown.
    const sizes = async () => [...(await screenText(page)).matchAll(/size-(\d+)x(\d+)-end/g)].map((m) => m[0]);
    const size = async () => {
      const before = (await sizes()).length;
      await typeLine(page, 'echo size-$(stty size | tr " " x)-end');
      await expect.poll(async () => (await sizes()).length).toBeGreaterThan(before);
      return (await sizes()).at(-1)!;
    };
    const small = await size();
    await dialog(page).getByRole('button', { name: 'Maximize window' }).click();
    // The new size reaches the shell once the emulator has been fitted again.
    await expect.poll(size, { interval: 500 }).not.toBe(small);

    // A paste reaches the shell as typed input.
    await page.evaluate(() => navigator.clipboard.writeText('echo pasted-$((2+3))'));
    await dialog(page).locator('.xterm-helper-textarea').focus();
    await page.keyboard.press('Control+Shift+V');
    await expect.poll(() => screenText(page)).toContain('echo pasted-$((2+3))');
    await page.keyboard.press('Enter');
    await expect.poll(() => screenText(page)).toContain('pasted-5');

    // A quick command is typed into the shell.
    await dialog(page).getByRole('button', { name: 'OS Info' }).click();
    await expect.poll(() => screenText(page)).toContain('Linux');

    // Escape in the shell list closes the list only.
    await dialog(page).getByTestId('shell-selector-trigger').click();
    await dialog(page).getByTestId('shell-option-/bin/bash').waitFor();
    await page.keyboard.press('Escape');
    await dialog(page).getByTestId('shell-option-/bin/bash').waitFor({ state: 'hidden' });
    expect(await dialog(page).isVisible()).toBe(true);

    // In the terminal Escape is the shell's key: cat -v shows it as ^[, and the shell answers after it.
    await typeLine(page, 'cat -v');
    await page.keyboard.press('Escape');
    await page.keyboard.type('esc-seen');
    await page.keyboard.press('Enter');
    await expect.poll(() => screenText(page)).toContain('^[esc-seen');
    await page.keyboard.press('Control+D');
    await typeLine(page, 'echo after-escape-$((3*3))');
    await expect.poll(() => screenText(page)).toContain('after-escape-9');
    expect(closed).toEqual([]);

    // A click beside the dialog leaves the shell as it was.
    await dialog(page).getByRole('button', { name: 'Restore window' }).click();
    const box = (await dialog(page).boundingBox())!;
    expect(box.x).toBeGreaterThan(4);
    await page.mouse.click(4, 4);
    expect(await dialog(page).isVisible()).toBe(true);
    await typeLine(page, 'echo after-click-$((4*4))');
    await expect.poll(() => screenText(page)).toContain('after-click-16');

    // Closing a live shell asks; keeping it keeps the session.
    const question = dialog(page).getByTestId('exec-close-question');
    await dialog(page).getByRole('button', { name: 'Close interactive exec session' }).click();
    await question.waitFor();
    await question.getByRole('button', { name: 'Keep Shell' }).click();
    await question.waitFor({ state: 'detached' });
    // The focus is back in the shell: what is typed next goes to it without a click.
    await page.keyboard.type('echo kept-$((5*5))');
    await page.keyboard.press('Enter');
    await expect.poll(() => screenText(page)).toContain('kept-25');
    expect(closed).toEqual([]);
    await dialog(page).getByRole('button', { name: 'Close interactive exec session' }).click();
    await question.getByRole('button', { name: 'End Session' }).click();
    await dialog(page).waitFor({ state: 'hidden' });
    await expect.poll(() => closed.length).toBe(sockets.length);
  });

  it('shows the no-shell help for a container without a shell', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, bridge } = await openWorkspace(streamPage(kube.cluster));
    // KWOK reads the Exec object asynchronously; reconnect until it applies.
    await openExec(page, 'bare-1');
    const panel = dialog(page).getByTestId('distroless-panel');
    await expect
      .poll(
        async () => {
          if (await panel.isVisible()) return true;
          const status = await dialog(page).getByTestId('terminal-status').getAttribute('data-status');
          if (status === 'disconnected') {
            await dialog(page).getByRole('button', { name: 'Reconnect shell session' }).click();
          }
          return false;
        },
        { interval: 500 },
      )
      .toBe(true);
    await expect.poll(() => screenText(page)).toContain('No interactive shell found in container (app).');
    expect(await screenText(page)).not.toContain('__lumavane_event');
    await panel.getByText('Distroless Image Detected').waitFor();
    await panel.getByRole('button', { name: 'Copy kubectl debug' }).click();
    await expect
      .poll(() => page.evaluate(() => navigator.clipboard.readText()))
      .toBe(
        `kubectl --context lumavane-admin --kubeconfig ${storedKubeconfig(bridge.home)} debug -it -n ${namespace} bare-1 --image=busybox --target=app`,
      );

    await panel.getByRole('button', { name: 'Command Runner', exact: true }).click();
    await dialog(page).getByTestId('runner-input').fill('ls');
    await page.keyboard.press('Enter');
    await dialog(page).getByTestId('runner-shell-help').waitFor();
  });

  it('keeps the directory across Command Runner commands and shows colours', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace(streamPage(kube.cluster));
    await openExec(page, 'shell-1');
    await dialog(page).getByRole('button', { name: 'Command Runner', exact: true }).click();
    await expect.poll(() => dialog(page).getByTestId('exec-mode-badge').textContent()).toBe('SPDY Exec');
    const input = dialog(page).getByTestId('runner-input');
    const entries = dialog(page).getByTestId('runner-entry');
    const run = async (command: string, count: number) => {
      await expect.poll(() => input.isEnabled()).toBe(true);
      await input.fill(command);
      await input.press('Enter');
      await expect.poll(() => entries.count()).toBe(count);
    };

    await run('cd /tmp', 1);
    // The run's entry goes with the prompt, so a change that failed says why.
    const prompt = dialog(page).getByTestId('runner-prompt');
    await expect
      .poll(async () => `${await prompt.textContent()} after ${await entries.nth(0).textContent()}`)
      .toMatch(/^root@app:\/tmp# after .*exit 0/);
    await run('pwd', 2);
    expect(await entries.nth(1).textContent()).toContain('/tmp');
    await run('cd /no-such-dir', 3);
    expect(await entries.nth(2).getByTestId('runner-exit-code').textContent()).not.toBe('exit 0');
    expect(await dialog(page).getByTestId('runner-prompt').textContent()).toBe('root@app:/tmp#');
    await run("printf '\\033[31mred\\033[0m plain'", 4);
    const red = entries.nth(3).locator('[data-ansi="red"]');
    expect(await red.textContent()).toBe('red');
    expect(await red.evaluate((el) => getComputedStyle(el).color)).not.toBe(
      await entries
        .nth(3)
        .locator('span:not([data-ansi])')
        .last()
        .evaluate((el) => getComputedStyle(el).color),
    );

    // History: Arrow Up brings back the last command.
    await input.press('ArrowUp');
    expect(await input.inputValue()).toBe("printf '\\033[31mred\\033[0m plain'");
    await input.fill('CLEAR');
    await input.press('Enter');
    await expect.poll(() => entries.count()).toBe(0);
  });
});
