// The resource inspector's editors against the real engine and the local
// cluster: the generic manifest editor with its dry run, the config map and
// secret form, a refusal for a stale version, and the guarded delete.
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { recordRpcMethods, kubectlAs } from './harness';
import { workspacePerTest, type Workspace } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';
import {
  frameSummary,
  keystrokeWork,
  mainThreadMs,
  recordInputFrames,
  scrollFrames,
  takeInputFrames,
  tasksAfterBurst,
  traceMainThread,
} from './frame-timing';

const namespace = `inspector-e2e-${process.pid}`;
const kube = clusterPerFile({ namespaces: [namespace], setUp: createObjects });

function kubectl(input: string, ...args: string[]): string {
  return kubectlAs(kube.cluster, ['-n', namespace])(input, ...args);
}
const jsonpath = (object: string, path: string) => kubectl('', 'get', object, '-o', `jsonpath={${path}}`);

const deployment = (name: string, extraEnv: Array<{ name: string; value: string }> = []) => ({
  apiVersion: 'apps/v1',
  kind: 'Deployment',
  metadata: { name, namespace },
  spec: {
    replicas: 0,
    selector: { matchLabels: { app: name } },
    template: {
      metadata: { labels: { app: name } },
      spec: { containers: [{ name: 'app', image: 'registry.example/app:1', env: extraEnv }] },
    },
  },
});

function createObjects() {
  const items = [
    deployment('web'),
    deployment('doomed'),
    // About 1 MiB of manifest in some 30,000 lines.
    deployment(
      'big',
      Array.from({ length: 14_000 }, (_, i) => ({ name: `VAR_${String(i).padStart(5, '0')}`, value: 'x'.repeat(40) })),
    ),
    { apiVersion: 'v1', kind: 'Service', metadata: { name: 'api', namespace }, spec: { ports: [{ port: 80 }] } },
    {
      apiVersion: 'rbac.authorization.k8s.io/v1',
      kind: 'Role',
      metadata: { name: 'reader', namespace },
      rules: [
        { apiGroups: [''], resources: ['pods'], verbs: ['get'] },
        { apiGroups: [''], resources: ['services'], verbs: ['list'] },
      ],
    },
    { apiVersion: 'v1', kind: 'ConfigMap', metadata: { name: 'settings', namespace }, data: { mode: 'slow' } },
    {
      apiVersion: 'v1',
      kind: 'ConfigMap',
      metadata: { name: 'windows', namespace },
      data: { 'app.ini': 'a=1\r\nb=2\r\n', 'old.txt': 'x\ry\r' },
    },
    {
      apiVersion: 'v1',
      kind: 'ConfigMap',
      metadata: { name: 'big-settings', namespace },
      data: { 'app.conf': Array.from({ length: 18_000 }, (_, i) => `key_${i} = ${'v'.repeat(40)}`).join('\n') },
    },
    {
      apiVersion: 'v1',
      kind: 'Secret',
      metadata: { name: 'token', namespace },
      type: 'Opaque',
      stringData: { password: 'hunter2' },
    },
  ];
  // Created, not applied: a last-applied annotation of the big manifest would pass the annotation limit.
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'create', '-f', '-');
}

const openWorkspace = workspacePerTest();

// The page, and the engine methods it called so far, in order.
async function openPage(): Promise<Workspace & { methods: string[] }> {
  let methods: string[] = [];
  const workspace = await openWorkspace({
    kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
    until: 'connected',
    beforeLoad: (page) => (methods = recordRpcMethods(page)),
  });
  return { ...workspace, methods };
}

async function inspect(page: Page, kind: string, name: string, initialTab?: string) {
  await page.evaluate(
    ([kind, name, namespace, initialTab]) =>
      window.__lumavaneE2E!.clusterStore.getState().openInspector({
        kind,
        name,
        namespace,
        status: 'Active',
        data: { name, namespace, keys: ['password'], type: 'Opaque' },
        ...(initialTab ? { initialTab } : {}),
      }),
    [kind, name, namespace, initialTab] as const,
  );
  await page.getByTestId('resource-inspector').waitFor();
}

const editorText = (page: Page) => page.getByTestId('inspector-resource-editor-textarea');
// The text of a code editor, found by its root or its labelled content.
const textOf = (editor: Locator) => editor.evaluate((el) => window.__lumavaneE2E!.codeEditorText(el) ?? '');
const typeInto = (editor: Locator) => editor.locator('.cm-content');
// Puts the cursor of a code editor just before `marker`, and checks it stands there.
async function placeCursorBefore(editor: Locator, marker: string) {
  const [wanted, placed] = await editor.evaluate(async (el, marker) => {
    const hooks = window.__lumavaneE2E!;
    const at = hooks.codeEditorText(el)!.indexOf(marker);
    return [at, await hooks.placeCodeEditorCursor(el, at)] as const;
  }, marker);
  expect(wanted).toBeGreaterThan(0);
  expect(placed).toBe(wanted);
}
describe('inspector editors in the browser', () => {
  it('edits a Deployment: dry run, review, apply', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, methods } = await openPage();
    await inspect(page, 'Deployment', 'web', 'edit');
    await expect.poll(() => textOf(editorText(page))).toContain('replicas: 0');
    const live = await textOf(editorText(page));
    await typeInto(editorText(page)).fill(live.replace('replicas: 0', 'replicas: 2'));
    await page.getByTestId('inspector-resource-editor-validate').click();
    await expect.poll(() => page.getByTestId('inspector-resource-editor-validate').textContent()).toBe('Valid');
    await page.getByTestId('inspector-resource-editor-diff').waitFor();
    expect(jsonpath('deployment/web', '.spec.replicas')).toBe('0');

    // The dry run's toast stands clear of the drawer's buttons: Apply is clicked while it shows.
    await page.getByText('Manifest is valid').waitFor();
    await page.getByTestId('inspector-resource-editor-apply').click();
    await page.getByText('This edit changes a workload manifest and may trigger a rollout.').waitFor();
    // The confirmation names the context the change goes to.
    expect(await page.getByTestId('inspector-resource-editor-confirm-context').textContent()).toBe('lumavane-admin');
    await page.getByText('Confirm apply').click();
    await expect.poll(() => jsonpath('deployment/web', '.spec.replicas')).toBe('2');
    expect(methods.filter((m) => m === 'resources.apply')).toHaveLength(2);
    await expect
      .poll(() => page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().isInspectorEditDirty))
      .toBe(false);
    // Clean again: leaving the tab asks nothing.
    await page.getByTestId('inspector-tab-yaml').click();
    expect(await page.getByTestId('inspector-discard-guard').count()).toBe(0);
  });

  it('asks for review when an edit removes lines and adds as many elsewhere', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, methods } = await openPage();
    await inspect(page, 'Role', 'reader', 'edit');
    await expect.poll(() => textOf(editorText(page))).toContain('services');
    const live = await textOf(editorText(page));
    const edited = live
      .split('\n')
      .filter((line) => !/^\s*- (services|list)$/.test(line))
      .join('\n')
      .replace('  name: reader\n', '  name: reader\n  labels:\n    team: a\n    tier: b\n');
    await typeInto(editorText(page)).fill(edited);
    await page.getByTestId('inspector-resource-editor-apply').click();
    await page.getByText('This edit removes 2 lines from the live manifest.').waitFor();
    expect(methods).not.toContain('resources.apply');
  });

  it('keeps the edit and shows the refusal when the object changed meanwhile', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openPage();
    await inspect(page, 'Service', 'api', 'edit');
    await expect.poll(() => textOf(editorText(page))).toContain('resourceVersion');
    const live = await textOf(editorText(page));
    kubectl('', 'label', 'service', 'api', 'changed=elsewhere');
    const edited = live.replace('  name: api\n', '  name: api\n  annotations:\n    owner: me\n');
    await typeInto(editorText(page)).fill(edited);
    await page.getByTestId('inspector-resource-editor-apply').click();
    const notice = page.getByTestId('editor-notice-error');
    await notice.waitFor();
    expect(await notice.textContent()).toContain('the object has been modified');
    expect(await textOf(editorText(page))).toBe(edited);
    expect(jsonpath('service/api', '.metadata.annotations.owner')).toBe('');
  });

  it('saves a config map value typed into with its CRLF and lone CR line breaks as they were', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openPage();
    await inspect(page, 'ConfigMap', 'windows', 'edit');
    const value = page.getByLabel('Value 1');
    await placeCursorBefore(value, 'b=2');
    await page.keyboard.type('c=3');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await page.getByTestId('resource-inspector').waitFor({ state: 'detached' });
    expect(JSON.parse(kubectl('', 'get', 'configmap/windows', '-o', 'json')).data).toEqual({
      'app.ini': 'a=1\r\nc=3b=2\r\n',
      'old.txt': 'x\ry\r',
    });
  });

  it('edits a config map, and reveals a secret only on request', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, methods } = await openPage();
    await inspect(page, 'ConfigMap', 'settings', 'edit');
    await page.getByLabel('Value 1').fill('fast');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await expect.poll(() => jsonpath('configmap/settings', '.data.mode')).toBe('fast');
    await page.getByTestId('resource-inspector').waitFor({ state: 'detached' });

    await inspect(page, 'Secret', 'token', 'edit');
    await page.getByText('Secret values are hidden').waitFor();
    expect(methods).not.toContain('secrets.reveal');
    await page.getByRole('button', { name: 'Reveal values' }).click();
    await page.getByLabel('Value 1').waitFor();
    expect(methods.filter((m) => m === 'secrets.reveal')).toHaveLength(1);
    await page.getByLabel('Show value').click();
    await page.getByLabel('Value 1').fill('correct horse');
    // Escape with unsaved edits asks through the drawer's guard.
    await page.keyboard.press('Escape');
    await page.getByText('Keep editing').click();
    await page.getByRole('button', { name: 'Save changes' }).click();
    await expect
      .poll(() => Buffer.from(jsonpath('secret/token', '.data.password'), 'base64').toString())
      .toBe('correct horse');
  });

  it('deletes through the delete dialog and reloads the list', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openPage();
    const listed = () =>
      page.evaluate(
        (ns) =>
          window
            .__lumavaneE2E!.clusterStore.getState()
            .deployments.toArray()
            .some((d) => d.namespace === ns && d.name === 'doomed'),
        namespace,
      );
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().loadDeployments());
    await expect.poll(listed).toBe(true);
    await inspect(page, 'Deployment', 'doomed', 'edit');
    await editorText(page).waitFor();
    await page.getByTestId('inspector-resource-editor-delete').click();
    const dialog = page.getByTestId('delete-resource-modal');
    await dialog.getByLabel('Type resource name to confirm deletion').fill('Doomed');
    expect(await dialog.getByTestId('delete-resource-confirm').isDisabled()).toBe(true);
    await dialog.getByLabel('Type resource name to confirm deletion').fill('doomed');
    await dialog.getByTestId('delete-resource-confirm').click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(listed).toBe(false);
    await page.getByTestId('resource-inspector').waitFor({ state: 'detached' });
  });

  it('stays responsive while typing in a 1 MiB manifest', async (ctx) => {
    kube.skipWithout(ctx);
    const { page, browser } = await openPage();
    await recordInputFrames(page);
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const figures: string[] = [];
    // Key press to its painted frame, and the main thread's work for it up to
    // that frame, which the wait for the next frame does not add to; then,
    // when `settled` is given, the work after the burst until it holds.
    const typeBurst = async (text: string, label: string, settled?: () => Promise<unknown>) => {
      await takeInputFrames(page);
      const tasks = await traceMainThread(cdp, async () => {
        await page.keyboard.type(text, { delay: 60 });
        await settled?.();
      });
      const keys = await takeInputFrames(page);
      figures.push(`${label}: key to frame ${frameSummary(keys)}; work ${frameSummary(keystrokeWork(tasks))}`);
      if (!settled) return;
      const after = tasksAfterBurst(tasks);
      const longest = Math.max(0, ...after.map((t) => t.ms));
      const total = after.reduce((sum, t) => sum + t.ms, 0);
      figures.push(`${label}, after the burst: longest task ${longest.toFixed(1)} ms, ${total.toFixed(1)} ms in all`);
    };
    const scrollFigure = async (label: string, scroller: Locator) => {
      let frames: number[] = [];
      const busy = await mainThreadMs(cdp, async () => (frames = await scrollFrames(scroller)));
      figures.push(
        `${label}, scroll: frames ${frameSummary(frames)}; main thread ${(busy / frames.length).toFixed(1)} ms a frame`,
      );
    };
    const clickFigure = async (label: string, target: Locator, shown: Locator) => {
      await takeInputFrames(page);
      const busy = await mainThreadMs(cdp, async () => {
        await target.click();
        await shown.waitFor();
      });
      const clicks = await takeInputFrames(page);
      figures.push(`${label}: click to frame ${frameSummary(clicks)}; main thread ${busy.toFixed(1)} ms in all`);
    };

    // What a one-line text field of the same page costs, as the floor of the figures below.
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'plain-field';
      field.style.cssText = 'position:fixed;top:0;left:0;z-index:999';
      document.body.append(field);
      field.focus();
    });
    await typeBurst('EDITED_EDITED_EDITED_', 'one-line text field');
    await page.evaluate(() => document.getElementById('plain-field')!.remove());

    // The YAML viewer: searching the live manifest, then scrolling it.
    await inspect(page, 'Deployment', 'big');
    await page.getByTestId('inspector-tab-yaml').click();
    await expect.poll(() => page.getByTestId('yaml-viewer-size').textContent()).toMatch(/^[1-9]/);
    await page.getByLabel('Search in YAML').click();
    const search = page.getByPlaceholder('Find in YAML...');
    await expect.poll(() => search.evaluate((el) => el === document.activeElement)).toBe(true);
    await typeBurst('VAR_0700', 'YAML viewer, searching');
    await expect.poll(() => page.getByTestId('yaml-match-count').textContent()).toBe('10 matches');
    await scrollFigure('YAML viewer', page.getByTestId('yaml-viewer-body'));

    // The manifest editor: a burst of typing, the read-out after it, scrolling, the diff.
    await page.getByTestId('inspector-tab-edit').click();
    await expect.poll(() => textOf(editorText(page))).toContain('VAR_13999');
    const sizeOf = () => page.getByTestId('manifest-size').textContent();
    await expect.poll(sizeOf).not.toMatch(/^0 lines/);
    const liveSize = await sizeOf();
    await placeCursorBefore(editorText(page), 'VAR_07000');
    const typed = 'EDITED_EDITED_EDITED_';
    const liveBytes = Number(/(\d+) bytes/.exec(liveSize ?? '')![1]);
    // The text is read out and counted once typing pauses.
    await typeBurst(typed, 'editor, typing', async () => {
      await expect.poll(sizeOf).toBe(liveSize!.replace(/\d+ bytes/, `${liveBytes + typed.length} bytes`));
      await expect.poll(() => page.getByRole('tab', { name: /Changes/ }).textContent()).toBe('Changes+1 -1');
    });
    expect(await textOf(editorText(page))).toContain(`${typed}VAR_07000`);
    await scrollFigure('editor', editorText(page).locator('.cm-scroller'));

    const diff = page.getByTestId('inspector-resource-editor-diff');
    await clickFigure('diff', page.getByRole('tab', { name: /Changes/ }), diff);
    await scrollFigure('diff', diff);
    const back = page.getByTestId('inspector-resource-editor').getByRole('tab', { name: 'YAML', exact: true });
    await clickFigure('back to the editor', back, editorText(page));

    // The apply sends the text as typed, also the keystroke just before the click.
    await placeCursorBefore(editorText(page), 'VAR_07001');
    await page.keyboard.type('Z');
    await page.getByTestId('inspector-resource-editor-apply').click();
    await page.getByText('Confirm apply').click();
    const envName = (i: number) => jsonpath('deployment/big', `.spec.template.spec.containers[0].env[${i}].name`);
    await expect.poll(() => envName(7000)).toBe(`${typed}VAR_07000`);
    expect(envName(7001)).toBe('ZVAR_07001');

    // The same text in a bare text field of the same page, as the measure of the field itself.
    const text = await textOf(editorText(page));
    await page.evaluate((text) => {
      const bare = document.createElement('textarea');
      bare.id = 'bare-field';
      bare.wrap = 'off';
      bare.spellcheck = false;
      bare.style.cssText = 'position:fixed;inset:40px;z-index:999;font:12px monospace';
      bare.value = text;
      document.body.append(bare);
      const at = text.indexOf('VAR_07002');
      bare.focus();
      bare.setSelectionRange(at, at);
    }, text);
    await typeBurst('EDITED_', 'bare text field holding the manifest');
    await page.evaluate(() => document.getElementById('bare-field')!.remove());

    // The config map form with one value of about 1 MiB.
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().closeInspector());
    await page.getByTestId('resource-inspector').waitFor({ state: 'detached' });
    await inspect(page, 'ConfigMap', 'big-settings', 'edit');
    const value = page.getByLabel('Value 1');
    await expect.poll(async () => (await textOf(value)).length).toBeGreaterThan(800_000);
    await placeCursorBefore(value, 'key_10000');
    await typeBurst(typed, 'config map form, typing');
    expect(await page.getByText('Unsaved changes').count()).toBe(1);
    expect(await textOf(value)).toContain(`${typed}key_10000`);
    console.log(`1 MiB manifest (${liveSize}); one frame is 16.7 ms\n  ${figures.join('\n  ')}`);
  });
});
