// The screens beside the lists, held against kubectl as the same identity:
// with "All Namespaces" a namespace-scoped identity's Overview, CNI
// Observability and Port Forwards read its own namespace and say so, and
// what it may not read is not readable rather than 0; the namespace choices,
// the Overview's namespace count and the sidebar's counts follow the cluster
// without a click; and at 1024 px the tables keep the namespace of rows of
// several namespaces. Chromium through the bridge against the real engine.
import { spawnSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { clusterPerFile } from './file-cluster';
import { themeShots } from './harness';
import { patience } from './patience';
import { podManifest } from './stream-fixture';
import { workspacePerTest } from './workspace';
import type {} from '@/lib/e2e/e2e-hooks';

const own = `scoped-screens-${process.pid}`;
const twin = `${own}-twin`;
const later = `${own}-later`;
// A service of this file in the restricted identity's namespace.
const forwardable = `${own}-svc`;
const kube = clusterPerFile({
  namespaces: [own, twin],
  madeByTests: [`${later}-token`, `${later}-admin`],
  setUp: () => {
    const { env } = kube.cluster;
    const items = [
      podManifest(own, 'same-name', env.LUMAVANE_CLUSTER_NODE_0!),
      podManifest(twin, 'same-name', env.LUMAVANE_CLUSTER_NODE_1!),
      {
        apiVersion: 'apps/v1',
        kind: 'Deployment',
        metadata: { name: 'same-name', namespace: twin },
        spec: {
          replicas: 0,
          selector: { matchLabels: { app: 'same-name' } },
          template: {
            metadata: { labels: { app: 'same-name' } },
            spec: { containers: [{ name: 'app', image: 'registry.example/app:1' }] },
          },
        },
      },
      {
        apiVersion: 'v1',
        kind: 'Service',
        metadata: { name: forwardable, namespace: env.LUMAVANE_RESTRICTED_NAMESPACE },
        spec: { ports: [{ port: 8080 }] },
      },
    ];
    kube.kubectl(JSON.stringify({ apiVersion: 'v1', kind: 'List', items }), 'apply', '-f', '-');
  },
  tearDown: () => {
    const home = kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;
    kube.kubectl('', 'delete', 'service', forwardable, '-n', home, '--ignore-not-found', '--wait=false');
  },
});
const openWorkspace = workspacePerTest();
const restricted = () => kube.cluster.env.LUMAVANE_KUBECONFIG_RESTRICTED!;
const home = () => kube.cluster.env.LUMAVANE_RESTRICTED_NAMESPACE!;

function kubectlWith(kubeconfig: string, ...args: string[]) {
  return spawnSync('kubectl', ['--kubeconfig', kubeconfig, ...args], { encoding: 'utf8' });
}

// The names kubectl lists as that identity; it must be allowed to.
function namesAs(kubeconfig: string, ...args: string[]): string[] {
  const run = kubectlWith(kubeconfig, 'get', ...args, '-o', 'name');
  if (run.status !== 0) throw new Error(`kubectl get ${args.join(' ')} failed: ${run.stderr}`);
  return run.stdout.split('\n').filter(Boolean);
}

// The server's words when it refuses `args` to the identity of `kubeconfig`.
function refusalAs(kubeconfig: string, ...args: string[]): string {
  const run = kubectlWith(kubeconfig, ...args);
  const found = /Error from server \(Forbidden\): (.*)/.exec(run.stderr);
  if (run.status === 0 || !found) throw new Error(`kubectl ${args.join(' ')} was not refused: ${run.stderr}`);
  return found[1]!;
}
const refusalOf = (...args: string[]) => refusalAs(restricted(), ...args);

const canI = (...args: string[]) => kubectlWith(restricted(), 'auth', 'can-i', ...args).stdout.trim();

const chooseNamespace = (page: Page, namespace: string) =>
  page.evaluate((ns) => window.__lumavaneE2E!.clusterStore.getState().setCurrentNamespace(ns), namespace);

async function shotsAtWidths(page: Page, name: string) {
  for (const width of [1024, 1280]) {
    await page.setViewportSize({ width, height: 900 });
    await themeShots(page, `${name}-${width}`);
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

// The restricted identity's workspace with "All Namespaces" selected.
async function restrictedWithAll(): Promise<Page> {
  const { page } = await openWorkspace({ kubeconfigs: [restricted()], until: 'connected' });
  await chooseNamespace(page, 'all');
  return page;
}

const text = async (page: Page, testId: string) => (await page.getByTestId(testId).first().textContent()) ?? '';

describe('a namespace-scoped identity with all namespaces selected', () => {
  it('its Overview reads its own namespace, says so, and names only what it may not read', async (ctx) => {
    kube.skipWithout(ctx);
    expect(canI('list', 'pods', '--all-namespaces')).toBe('no');
    const namespacesRefused = refusalOf('get', 'namespaces');
    const page = await restrictedWithAll();
    await page.getByTestId('cluster-overview').waitFor();

    const banner = page.getByTestId('list-narrowed-scope');
    await banner.waitFor();
    const said = (await banner.textContent()) ?? '';
    expect(said.startsWith(`Showing namespace "${home()}" only: this identity may not list all namespaces (`)).toBe(
      true,
    );
    expect(said).toContain(namespacesRefused);

    // A part is named unread exactly where kubectl refuses this identity the same read.
    const parts: Array<[string, string[]]> = [
      ['nodes', ['list', 'nodes']],
      ['pods', ['list', 'pods', '-n', home()]],
      ['events', ['list', 'events', '-n', home()]],
      ['deployments', ['list', 'deployments.apps', '-n', home()]],
      ['replicaSets', ['list', 'replicasets.apps', '-n', home()]],
      ['statefulSets', ['list', 'statefulsets.apps', '-n', home()]],
      ['daemonSets', ['list', 'daemonsets.apps', '-n', home()]],
      ['jobs', ['list', 'jobs.batch', '-n', home()]],
      ['cronJobs', ['list', 'cronjobs.batch', '-n', home()]],
    ];
    await page.getByTestId('overview-unread-nodes').waitFor();
    for (const [part, review] of parts) {
      const shown = await page.getByTestId(`overview-unread-${part}`).count();
      expect(shown, `${part} named unread`).toBe(canI(...review) === 'yes' ? 0 : 1);
    }

    // Its pods and deployments, as kubectl lists them. Other files make both in this
    // namespace, so the screen and kubectl are read again until they agree.
    const podsTile = page.getByTestId('tile-pods');
    await expect
      .poll(async () => ((await podsTile.textContent()) ?? '').match(/^Pods— Max(\d+)/)?.[1], { timeout: patience })
      .toBe(String(namesAs(restricted(), 'pods', '-n', home()).length));
    const workloads = page.getByTestId('workloads-card');
    await expect
      .poll(async () => ((await workloads.textContent()) ?? '').match(/Workload Controllers(\d+) in /)?.[1], {
        timeout: patience,
      })
      .toBe(String(namesAs(restricted(), 'deployments.apps', '-n', home()).length));
    const card = (await workloads.textContent()) ?? '';
    expect(card).toContain(`in ${home()}`);
    expect(card).toContain(`Workloads in namespace: ${home()}`);
    expect(card).not.toContain('Monitored across');
    expect(await text(page, 'tile-nodes')).toContain('Not readable');
    await shotsAtWidths(page, 'scoped-overview');
  });

  it('its Port Forwards open on its own namespace and offer the services kubectl lists there', async (ctx) => {
    kube.skipWithout(ctx);
    expect(canI('list', 'services', '-n', 'default')).toBe('no');
    const page = await restrictedWithAll();
    await page.getByTestId('nav-item-portforwards').click();
    const view = page.getByTestId('port-forwards-view');
    await view.getByTestId('list-narrowed-scope').waitFor();
    await expect.poll(() => view.getByTestId('port-forward-namespace').textContent()).toContain(home());

    const target = view.getByTestId('port-forward-target');
    await expect.poll(() => target.textContent(), { timeout: patience }).toBe('Select a service');
    await target.click();
    const listed = namesAs(restricted(), 'services', '-n', home()).map((n) => n.replace(/^service\//, ''));
    expect(listed).toContain(forwardable);
    await expect
      .poll(async () => (await page.getByRole('option').allTextContents()).map((t) => t.trim()).sort(), {
        timeout: patience,
      })
      .toEqual([...listed].sort());
    await page.keyboard.press('Escape');
    // Nothing was asked of namespace "default", which it may not read.
    expect(await page.locator('[data-sonner-toast]', { hasText: 'Refused in' }).count()).toBe(0);
    expect(await page.getByText('No services in default').count()).toBe(0);
    await shotsAtWidths(page, 'scoped-port-forwards');
  });
});

describe('CNI Observability with all namespaces selected', () => {
  it.for([
    ['restricted', 'LUMAVANE_KUBECONFIG_RESTRICTED', true],
    ['view-only', 'LUMAVANE_KUBECONFIG_VIEW', false],
  ] as const)(
    'the %s identity sees the counts kubectl gives it, and the others as not readable',
    async ([who, key, narrowed], ctx) => {
      kube.skipWithout(ctx);
      const kubeconfig = kube.cluster.env[key]!;
      // The restricted identity is shown its own namespace; the view identity every one.
      const scope = narrowed ? ['-n', home()] : ['--all-namespaces'];
      const where = narrowed ? ` in ${home()}` : '';
      const may = (resource: string, ...args: string[]) =>
        kubectlWith(kubeconfig, 'auth', 'can-i', 'list', resource, ...args).stdout.trim() === 'yes';
      const count = (resource: string, ...args: string[]) => namesAs(kubeconfig, resource, ...scope, ...args).length;

      const { page } = await openWorkspace({ kubeconfigs: [kubeconfig], until: 'connected' });
      await chooseNamespace(page, 'all');
      await page.getByTestId('nav-item-cilium').click();
      const view = page.getByTestId('network-observability-view');
      await view.getByTestId('network-observability-overview').waitFor({ timeout: patience });
      expect(await view.getByTestId('list-narrowed-scope').count()).toBe(narrowed ? 1 : 0);
      const cardOf = (label: string) =>
        view.getByTestId('network-observability-card').filter({ hasText: label }).first();

      const cards: Array<[string, string, string[], () => string]> = [
        ['Nodes', 'nodes', [], () => ''],
        [
          'Pods',
          'pods',
          scope,
          () => `Pods${count('pods', '--field-selector=status.phase=Running')}/${count('pods')}running / total${where}`,
        ],
        [
          'Services',
          'services',
          scope,
          () => `Services${count('services')}${narrowed ? `in ${home()}` : 'cluster-wide'}`,
        ],
        [
          'Network policies',
          'networkpolicies',
          scope,
          () => `Network policies${count('networkpolicies')}standard policies${where}`,
        ],
        [
          'EndpointSlices',
          'endpointslices',
          scope,
          () => `EndpointSlices${count('endpointslices')}discovery API${where}`,
        ],
      ];
      expect(may('nodes')).toBe(false);
      for (const [label, resource, args, shown] of cards) {
        const card = cardOf(label);
        if (may(resource, ...args)) {
          // Other files make and delete these objects, and the screen reads them once: both
          // are read again until the screen's answer lies between two equal kubectl answers.
          const refresh = view.getByRole('button', { name: 'Refresh network observability' });
          await expect
            .poll(
              async () => {
                const before = shown();
                if (((await card.textContent()) ?? '') === before && shown() === before) return true;
                if (await refresh.isEnabled()) await refresh.click();
                return false;
              },
              { timeout: patience },
            )
            .toBe(true);
          continue;
        }
        await expect.poll(() => card.textContent(), { timeout: patience }).toBe(`${label}—not readable`);
        expect(await card.getAttribute('title')).toContain(refusalAs(kubeconfig, 'get', resource, ...args));
      }
      await shotsAtWidths(page, `observability-${who}`);
    },
  );
});

describe('what follows the cluster without a click', () => {
  it.for([
    ['token', 'LUMAVANE_KUBECONFIG_TOKEN'],
    ['admin', 'LUMAVANE_KUBECONFIG_ADMIN'],
  ] as const)(
    'a namespace made with kubectl joins the open namespace menu of the %s identity',
    async ([who, key], ctx) => {
      kube.skipWithout(ctx);
      const kubeconfig = kube.cluster.env[key]!;
      const made = `${later}-${who}`;
      const { page } = await openWorkspace({ kubeconfigs: [kubeconfig], until: 'connected' });
      await chooseNamespace(page, 'all');
      await page.getByTestId('cluster-overview').waitFor();
      await page.getByTestId('namespace-selector-trigger').click();
      const items = page.getByTestId('namespace-item');
      await items.first().waitFor();

      kube.kubectl('', 'create', 'namespace', made);
      await items.filter({ hasText: made }).first().waitFor({ timeout: patience });
      expect(namesAs(kubeconfig, 'namespaces')).toContain(`namespace/${made}`);
      await page.keyboard.press('Escape');

      // The Overview counts the namespaces on its nodes tile, where the identity may read
      // the nodes. Other files make and delete namespaces: the count and kubectl are read
      // again until they agree.
      const tile = page.getByTestId('tile-nodes');
      if (kubectlWith(kubeconfig, 'auth', 'can-i', 'list', 'nodes').stdout.trim() === 'yes') {
        const counted = async () => /(\d+) Namespaces/.exec((await tile.textContent()) ?? '')?.[1];
        await expect
          .poll(async () => `${await counted()} of ${namesAs(kubeconfig, 'namespaces').length}`, { timeout: patience })
          .toMatch(/^(\d+) of \1$/);
      } else {
        expect(await tile.textContent()).toContain('Not readable');
      }
      await shotsAtWidths(page, `namespace-followed-${who}`);

      // Deleted, it leaves the menu once kubectl no longer lists it either.
      kube.kubectl('', 'delete', 'namespace', made, '--wait=false');
      await page.getByTestId('namespace-selector-trigger').click();
      await expect
        .poll(
          async () =>
            !(await items.allTextContents()).some((n) => n.includes(made)) &&
            !namesAs(kubeconfig, 'namespaces').includes(`namespace/${made}`),
          { timeout: patience },
        )
        .toBe(true);
    },
  );

  it('a sidebar count follows kubectl and equals its list', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace({
      kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
      until: 'connected',
    });
    await chooseNamespace(page, own);
    const badge = page.getByTestId('nav-item-configmaps');
    const listed = () =>
      kube.kubectl('', 'get', 'configmaps', '-n', own, '-o', 'name').trim().split('\n').filter(Boolean);
    await expect.poll(() => badge.textContent(), { timeout: patience }).toBe(`ConfigMaps${listed().length}`);

    // Made while the app is open, on another screen: the count follows.
    kube.kubectl('', 'create', 'configmap', `${own}-later`, '-n', own, '--from-literal=a=1');
    await expect.poll(() => badge.textContent(), { timeout: patience }).toBe(`ConfigMaps${listed().length}`);
    expect(listed()).toContain(`configmap/${own}-later`);

    // Its list says the same number.
    await badge.click();
    const footer = page.getByTestId('list-footer-scope');
    await expect.poll(() => footer.textContent(), { timeout: patience }).toContain(`of ${listed().length} items`);

    // Across every namespace too, where other files change config maps meanwhile: the
    // badge and the list's footer are one reading of the same rows.
    await chooseNamespace(page, 'all');
    await expect
      .poll(
        async () => {
          const [count, shown] = [await badge.textContent(), await footer.textContent()];
          return `of ${count?.replace('ConfigMaps', '')} items` === /of \d+ items/.exec(shown ?? '')?.[0];
        },
        { timeout: patience },
      )
      .toBe(true);
    await shotsAtWidths(page, 'sidebar-count-followed');

    // A workload made while its screen is shown, one that starts no pod: its count follows
    // its list, not the overview last read (no count is drawn for none).
    await chooseNamespace(page, own);
    const deployments = page.getByTestId('nav-item-deployments');
    await deployments.click();
    const ofOwn = () =>
      kube.kubectl('', 'get', 'deployments', '-n', own, '-o', 'name').trim().split('\n').filter(Boolean);
    await expect
      .poll(() => deployments.textContent(), { timeout: patience })
      .toBe(`Deployments${ofOwn().length || ''}`);
    kube.kubectl(
      '',
      'create',
      'deployment',
      `${own}-idle`,
      '-n',
      own,
      '--image=registry.example/app:1',
      '--replicas=0',
    );
    await expect
      .poll(() => deployments.textContent(), { timeout: patience })
      .toBe(`Deployments${ofOwn().length || ''}`);
    expect(ofOwn()).toContain(`deployment.apps/${own}-idle`);
    await expect.poll(() => footer.textContent(), { timeout: patience }).toContain(`of ${ofOwn().length} items`);
  });
});

describe('tables at 1024 px', () => {
  it('keep the namespace that tells rows of several namespaces apart, and give way elsewhere', async (ctx) => {
    kube.skipWithout(ctx);
    const { page } = await openWorkspace({
      kubeconfigs: [kube.cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
      until: 'connected',
    });
    await page.setViewportSize({ width: 1024, height: 800 });
    await chooseNamespace(page, 'all');
    await page.getByTestId('nav-item-pods').click();
    const view = page.getByTestId('pods-view');
    await view.getByPlaceholder('Filter pods by name, node, IP...').fill('same-name');
    const rows = view.getByTestId('list-row');
    await expect.poll(() => rows.count(), { timeout: patience }).toBe(2);
    const headers = () => view.getByRole('columnheader').allTextContents();
    expect((await headers()).some((h) => h.startsWith('Namespace'))).toBe(true);
    // Something of lower rank gave way instead.
    expect((await headers()).some((h) => h.startsWith('IP'))).toBe(false);
    // The two pods of one name differ by the namespace kubectl places them in.
    const namespaces = await rows.evaluateAll((all) =>
      all.map((r) => (r as HTMLElement).querySelector('[data-cell="namespace"]')?.textContent),
    );
    // Neither is cut, though they differ only at the end.
    const cut = await rows.evaluateAll((all) =>
      all.map((r) => {
        const cell = (r as HTMLElement).querySelector<HTMLElement>('[data-cell="namespace"]')!;
        return cell.scrollWidth > cell.clientWidth;
      }),
    );
    expect(cut).toEqual([false, false]);
    expect(namespaces.sort()).toEqual([own, twin].sort());
    // kubectl places a pod of that name in each of them.
    for (const ns of [own, twin]) {
      expect(kube.kubectl('', 'get', 'pod', 'same-name', '-n', ns, '-o', 'name').trim()).toBe('pod/same-name');
    }
    await themeShots(page, 'pods-all-namespaces-1024');

    // With one namespace shown, every row shares it: it gives way first.
    await chooseNamespace(page, own);
    await expect.poll(() => rows.count(), { timeout: patience }).toBe(1);
    await expect.poll(async () => (await headers()).some((h) => h.startsWith('Namespace'))).toBe(false);

    // The workload screens and the other lists keep it too.
    await chooseNamespace(page, 'all');
    for (const [screen, name] of [
      ['deployments', 'same-name'],
      ['configmaps', 'kube-root-ca.crt'],
    ] as const) {
      await page.getByTestId(`nav-item-${screen}`).click();
      await page.getByTestId('list-row').filter({ hasText: name }).first().waitFor({ timeout: patience });
      const shown = await page.getByRole('columnheader').allTextContents();
      expect(
        shown.some((h) => h.startsWith('Namespace')),
        `${screen}: ${shown.join(', ')}`,
      ).toBe(true);
      await themeShots(page, `${screen}-all-namespaces-1024`);
    }
  });
});
