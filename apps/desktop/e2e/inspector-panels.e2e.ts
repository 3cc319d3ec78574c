// Every inspector panel on a real object of its kind, in chromium through the
// bridge against the real engine and the local cluster: the objects are made
// here, the user opens each one from its screen, and what the panel shows is
// compared with the object as kubectl reads it back. Every tab of the drawer
// is opened and must come up without an error.
import { afterEach, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { recordRpcMethods, themeShots } from './harness';
import { crdName, customResourceDefinition, installGatewayApi } from './crds';
import { panelObjects } from './panel-objects';
import {
  at,
  conditionTypes,
  items,
  panelCases,
  text,
  type Fact,
  type Json,
  type PanelCase,
  type TabId,
} from './panel-cases';
import { openWorkspace, type Workspace } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

let workspace: Workspace | undefined;
let page: Page;
const ns = `panels-e2e-${process.pid}`;
// Cluster-scoped objects carry the same tag in their names.
const tag = ns;
const widgets = { group: `${tag}.example.com`, plural: 'widgets', kind: 'Widget', scope: 'Namespaced' } as const;
// Errors the page raised, or crashes it caught, while the current case ran.
const pageErrors: string[] = [];
// The engine methods the page called, in order.
let methods: string[] = [];

const kube = clusterPerFile({ namespaces: [ns], setUp, tearDown });
const { kubectl } = kube;
const apply = (items: unknown[]) =>
  kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');

function createObjects() {
  installGatewayApi(kubectl);
  apply([customResourceDefinition(widgets)]);
  kubectl('', 'wait', '--for=condition=Established', '--timeout=60s', `crd/${crdName(widgets)}`);
  apply(panelObjects(ns, tag, widgets));
  // The panels show settled objects: workloads rolled out, the job done, the claim bound.
  const wait = (...args: string[]) => kubectl('', '-n', ns, 'wait', '--timeout=60s', ...args);
  kubectl('', '-n', ns, 'rollout', 'status', '--timeout=60s', 'deployment/web', 'statefulset/db', 'daemonset/agent');
  wait('--for=condition=Ready', 'pod/lone');
  wait('--for=condition=Complete', 'job/once');
  wait('--for=jsonpath={.status.phase}=Bound', 'pvc/data');
  wait('--for=jsonpath={.subsets[0].addresses[1].ip}', 'endpoints/web');
}

async function setUp() {
  createObjects();
  workspace = await openWorkspace({
    kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
    until: 'connected',
    beforeLoad: (page) => {
      page.on('pageerror', (error) => pageErrors.push(error.message));
      // A crash an error boundary catches raises nothing; it only logs.
      page.on('console', (message) => {
        if (message.type() === 'error' && message.text().includes('ErrorBoundary')) pageErrors.push(message.text());
      });
      methods = recordRpcMethods(page);
    },
  });
  page = workspace.page;
}

// A case that failed half-way leaves no drawer over the next one.
afterEach(async () => {
  if (workspace && (await inspector().count()) > 0) {
    await page.evaluate(() => window.__lumavaneE2E!.clusterStore.getState().closeInspector());
    await inspector().waitFor({ state: 'detached' });
  }
});

async function tearDown() {
  await workspace?.close();
  kubectl(
    '',
    'delete',
    '--ignore-not-found',
    `persistentvolume/${tag}-pv`,
    `storageclass/${tag}-sc`,
    `clusterrole/${tag}-nodes`,
    `clusterrolebinding/${tag}-nodes-binding`,
    `gatewayclass/${tag}-class`,
    `crd/${crdName(widgets)}`,
  );
}

const read = (resource: string, namespaced = true): Json =>
  JSON.parse(kubectl('', ...(namespaced ? ['-n', ns] : []), 'get', resource, '-o', 'json')) as Json;
const cases = panelCases({ ns, tag, widgets, read });

const inspector = () => page.getByTestId('resource-inspector');
const squeeze = (s: string | null) => (s ?? '').replace(/\s+/g, ' ').trim();
const drawerText = async () => squeeze(await inspector().textContent());
const codeText = (editor: Locator) => editor.evaluate((el) => window.__lumavaneE2E!.codeEditorText(el) ?? '');

// The values shown beside each leaf whose text is the label.
const valuesBeside = (label: string) =>
  inspector().evaluate((root, wanted) => {
    const found: string[] = [];
    for (const el of root.querySelectorAll('*')) {
      if (el.children.length === 0 && el.textContent?.trim() === wanted && el.nextElementSibling)
        found.push(el.nextElementSibling.textContent?.trim() ?? '');
    }
    return found;
  }, label);

async function checkFacts(facts: Fact[]) {
  for (const fact of facts) {
    if ('label' in fact) {
      expect(fact.value, `the cluster's value for "${fact.label}"`).not.toBe('');
      await expect.poll(() => valuesBeside(fact.label)).toContain(fact.value);
    } else {
      expect(fact.text, 'a text read from the cluster').not.toBe('');
      await expect.poll(drawerText).toContain(fact.text);
    }
  }
}

// What each tab shows once it has loaded the object, read back from the cluster.
async function checkTab(tab: TabId, c: PanelCase, o: Json) {
  const { kind } = c;
  const name = text(o, 'metadata.name');
  const inTab = (testId: string) => inspector().getByTestId(testId);
  const textOf = async (testId: string) => squeeze(await inTab(testId).textContent());
  switch (tab) {
    case 'overview':
      return;
    case 'yaml': {
      // The viewer draws only the lines in sight; its search finds a line anywhere.
      await inspector().getByRole('button', { name: 'Search in YAML' }).click();
      const find = inspector().getByPlaceholder('Find in YAML...');
      for (const line of c.yaml?.(o) ?? [`uid: ${text(o, 'metadata.uid')}`]) {
        await find.fill(line);
        await expect.poll(() => textOf('yaml-match-count')).toMatch(/^[1-9]\d* match(es)?$/);
      }
      return;
    }
    case 'edit':
      if (kind === 'ConfigMap' || kind === 'Secret') {
        await inTab('config-data-editor').waitFor();
        // A config map's keys fill the form; a secret's values stay hidden until asked for.
        const keys = Object.keys(at(o, 'data') as Json);
        if (kind === 'ConfigMap')
          for (const [i, key] of keys.entries())
            await expect
              .poll(() =>
                inspector()
                  .getByLabel(`Key ${i + 1}`)
                  .inputValue(),
              )
              .toBe(key);
        else {
          await inspector().getByText('Secret values are hidden').waitFor();
          await inspector()
            .getByText(`${keys.length} keys · type ${text(o, 'type')}`)
            .waitFor();
        }
        return;
      }
      await expect
        .poll(() => codeText(inTab('inspector-resource-editor-textarea')))
        .toContain(`uid: ${text(o, 'metadata.uid')}`);
      return;
    case 'conditions': {
      const types = conditionTypes(o);
      const shown = types.length > 0 ? types : [`No ${kind} conditions reported by the cluster.`];
      for (const t of shown) await expect.poll(drawerText).toContain(t);
      return;
    }
    case 'containers':
      for (const c of items(o, 'spec.containers')) {
        const card = inspector()
          .getByTestId('container-card')
          .filter({ hasText: text(c, 'name') });
        await expect.poll(async () => squeeze(await card.textContent())).toContain(text(c, 'image'));
        for (const p of items(c, 'ports'))
          expect(squeeze(await card.textContent())).toContain(`${text(p, 'containerPort')}/${text(p, 'protocol')}`);
      }
      return;
    case 'events': {
      const events = items(
        JSON.parse(
          kubectl('', '-n', ns, 'get', 'events', '--field-selector', `involvedObject.name=${name}`, '-o', 'json'),
        ),
        'items',
      );
      expect(events.length, 'events the cluster recorded for the pod').toBeGreaterThan(0);
      for (const e of events) await expect.poll(() => textOf('pod-events')).toContain(text(e, 'message'));
      return;
    }
    case 'diagnose':
      await inTab('pod-diagnosis-severity').waitFor();
      expect(await textOf('pod-troubleshooting-assistant')).not.toContain('Unable to build a diagnosis');
      return;
    case 'instances': {
      const instances = items(read(widgets.plural), 'items').map((i) => text(i, 'metadata.name'));
      expect(instances.length).toBeGreaterThan(0);
      await expect
        .poll(() =>
          inspector()
            .getByTestId('crd-instance')
            .evaluateAll((rows) => rows.map((r) => r.firstElementChild?.textContent)),
        )
        .toEqual(instances);
      return;
    }
  }
}

// No error banner, failed read or crash is on show in the drawer, nor a text it must keep hidden.
async function expectNoError(what: string, hidden: string[] = []) {
  const body = await drawerText();
  for (const secret of hidden) expect(body, `${what}: a hidden value`).not.toContain(secret);
  expect(await inspector().locator('[role="alert"]').count(), `${what}: an alert`).toBe(0);
  for (const sign of ['# Error loading manifest', 'Component Render Error', 'Live cluster YAML fetch unavailable'])
    expect(body, what).not.toContain(sign);
  expect(pageErrors, `${what}: page errors`).toEqual([]);
}

async function openScreen(c: PanelCase) {
  await page.getByTestId(`nav-item-${c.nav}`).click();
  await c.within?.(page);
  await page.getByTestId(c.screen).waitFor();
}

describe('inspector panels on real objects', () => {
  it.for(cases)('$kind: the panel shows the object, and every tab opens', async (c, ctx) => {
    kube.skipWithout(ctx);
    pageErrors.length = 0;
    methods.length = 0;
    const o = c.object();
    const name = text(o, 'metadata.name');
    await openScreen(c);
    const target = c.target(page, o);
    await target.waitFor();
    await target.click();
    await inspector().waitFor();
    expect(await inspector().getAttribute('aria-label')).toBe(`${c.kind} ${name}`);
    const tabs = await inspector()
      .locator('[data-testid^="inspector-tab-"]')
      .evaluateAll((els) => els.map((el) => el.getAttribute('data-testid')!.replace('inspector-tab-', '')));
    expect(tabs).toEqual(c.tabs);

    await checkFacts(c.facts(o));
    await expectNoError(`${c.kind} overview`, c.hidden?.(o));
    if (c.shot) await themeShots(page, `inspector-${c.kind}`);

    for (const tab of c.tabs.filter((t) => t !== 'overview')) {
      await inspector().getByTestId(`inspector-tab-${tab}`).click();
      await expect.poll(() => inspector().getAttribute('data-tab')).toBe(tab);
      await checkTab(tab, c, o);
      await expectNoError(`${c.kind} ${tab}`, c.hidden?.(o));
      if (c.shot) await themeShots(page, `inspector-${c.kind}-${tab}`);
    }
    if (c.neverCalls) {
      // The drawer's own reads went through, so the record is live.
      expect(methods.length, 'calls recorded').toBeGreaterThan(0);
      for (const method of c.neverCalls) expect(methods).not.toContain(method);
    }
    await page.keyboard.press('Escape');
    await inspector().waitFor({ state: 'detached' });
  });
});
