import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));
const desktop = vi.hoisted(() => ({ on: false, picked: null as string | null }));
vi.mock('./lib/native-folder', () => ({
  hasNativeDialogs: () => desktop.on,
  chooseFolder: vi.fn(async () => desktop.picked),
  onFolderDrop: () => () => {},
}));

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui';
import type { DriftReport, DriftRow } from '@/lib/engine-api';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, fail, resetFakeTransport, settle } from '@/stores/cluster/testing/fake-transport';
import { GitopsView } from './components/gitops-view';
import { chooseFolder } from './lib/native-folder';
import { readRecentPaths, rememberPath, RECENT_PATHS_KEY, SOURCE_PATH_KEY } from './lib/source-paths';

const row = (name: string, status: string, over: Partial<DriftRow> = {}): DriftRow => ({
  apiVersion: 'v1',
  kind: 'ConfigMap',
  resource: 'configmaps',
  name,
  namespace: 'shop',
  sourceFile: `/repo/${name}.yaml`,
  status,
  desiredYaml: `kind: ConfigMap\nmetadata:\n  name: ${name}\ndata:\n  mode: desired\n`,
  liveYaml: status === 'missing' ? undefined : `kind: ConfigMap\nmetadata:\n  name: ${name}\ndata:\n  mode: live\n`,
  ...over,
});

const report = (...rows: DriftRow[]): DriftReport => ({
  path: '/repo',
  scannedAt: '2026-01-01T10:00:00Z',
  total: rows.length,
  clean: rows.filter((r) => r.status === 'clean').length,
  changed: rows.filter((r) => r.status === 'changed').length,
  missing: rows.filter((r) => r.status === 'missing').length,
  errors: rows.filter((r) => r.status === 'error').length,
  resources: rows,
});

const allowed = { get: true, create: true, update: true, delete: true };

const view = () =>
  render(
    <TooltipProvider>
      <GitopsView />
    </TooltipProvider>,
  );

async function scanFolder(path = '/repo') {
  fireEvent.click(screen.getByTestId('gitops-manual-toggle'));
  fireEvent.change(screen.getByTestId('gitops-source-path'), { target: { value: path } });
  fireEvent.click(screen.getByTestId('gitops-scan'));
  await act(settle);
}

beforeEach(() => {
  resetFakeTransport();
  vi.clearAllMocks();
  localStorage.clear();
  desktop.on = false;
  desktop.picked = null;
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'kind' });
});

afterEach(cleanup);

describe('scanning', () => {
  it('selects the first changed row, remembers the path trimmed and says how many', async () => {
    answer('gitops.scan', report(row('a', 'clean'), row('b', 'missing'), row('c', 'changed')));
    answer('resources.capabilities', allowed);
    view();
    await scanFolder('  /repo  ');
    expect(callsOf('gitops.scan')).toEqual([{ contextName: 'kind', path: '/repo' }]);
    expect(toast.success).toHaveBeenCalledWith('Scanned 3 manifests');
    expect(screen.getByTestId('gitops-diff-panel').textContent).toContain('ConfigMap/c');
    expect(localStorage.getItem(SOURCE_PATH_KEY)).toBe('/repo');
    expect(readRecentPaths()).toEqual(['/repo']);
    expect(callsOf('resources.capabilities')).toEqual([
      {
        contextName: 'kind',
        apiVersion: 'v1',
        kind: 'ConfigMap',
        resource: 'configmaps',
        name: 'c',
        namespace: 'shop',
      },
    ]);
  });

  it('a clean first row gets no permission check and no apply box', async () => {
    answer('gitops.scan', report(row('a', 'clean')));
    view();
    await scanFolder();
    expect(callsOf('resources.capabilities')).toEqual([]);
    expect(screen.queryByTestId('gitops-apply-desired')).toBeNull();
  });

  it('a Secret left out by design reads skipped, apart from real errors, with no diff', async () => {
    const excluded = 'Secret manifests are excluded from GitOps drift until value redaction is implemented.';
    answer(
      'gitops.scan',
      report(
        row('s', 'error', { kind: 'Secret', resource: 'secrets', liveYaml: undefined, message: excluded }),
        row('bad', 'error', { liveYaml: undefined, message: 'unknown kind' }),
      ),
    );
    view();
    await scanFolder();
    const rows = screen.getAllByTestId('gitops-resource-row');
    expect(rows.map((r) => r.textContent)).toEqual([
      expect.stringMatching(/^Skipped.*Secret/),
      expect.stringMatching(/^Error.*ConfigMap/),
    ]);
    expect(screen.getByTestId('gitops-summary').textContent).toContain('1Errors');
    const panel = screen.getByTestId('gitops-diff-panel');
    expect(screen.getByTestId('gitops-skipped-note').textContent).toContain(excluded);
    expect(panel.textContent).not.toMatch(/No changes against the live manifest|Error/);
    fireEvent.click(rows[1]!);
    expect(screen.getByTestId('gitops-diff-panel').textContent).toContain('unknown kind');
    expect(screen.queryByTestId('gitops-skipped-note')).toBeNull();
  });

  it('shows a failed scan in the error strip and drops the report', async () => {
    fail('gitops.scan', 'path does not exist');
    view();
    await scanFolder('/nowhere');
    expect(screen.getByRole('alert').textContent).toContain('path does not exist');
    expect(screen.getByText('No drift report yet')).toBeTruthy();
  });

  it('in a plain browser "Choose folder" opens the path box and says how to go on', async () => {
    view();
    fireEvent.click(screen.getByTestId('gitops-choose-folder'));
    await act(settle);
    expect(toast.info).toHaveBeenCalledWith(
      'The native folder picker is available in the desktop app. Enter a path manually in the browser preview.',
    );
    expect(screen.getByTestId('gitops-source-path')).toBeTruthy();
    expect(chooseFolder).not.toHaveBeenCalled();
  });

  it('in the desktop program scans the folder the dialog gives', async () => {
    desktop.on = true;
    desktop.picked = '/home/me/repo';
    answer('gitops.scan', report());
    view();
    fireEvent.click(screen.getByTestId('gitops-choose-folder'));
    await act(settle);
    expect(chooseFolder).toHaveBeenCalledWith('Choose a GitOps repository');
    expect(callsOf('gitops.scan')).toEqual([{ contextName: 'kind', path: '/home/me/repo' }]);
  });
});

describe('the apply sequence', () => {
  it('asks first, validates with a dry run, applies, and scans again', async () => {
    answer('gitops.scan', report(row('c', 'changed')));
    answer('resources.capabilities', allowed);
    answer('resources.apply', (p) => ({ kind: 'ConfigMap', name: 'c', created: false, ...(p as object) }));
    view();
    await scanFolder();
    expect(screen.getByTestId('gitops-apply-note').textContent).toBe(
      'Desired manifest will be validated with a dry-run before apply.',
    );
    fireEvent.click(screen.getByTestId('gitops-apply-desired'));
    expect(callsOf('resources.apply')).toEqual([]);
    expect(screen.getByTestId('gitops-apply-confirm').textContent).toContain(
      'Apply the desired manifest to the live cluster?',
    );
    fireEvent.click(screen.getByTestId('gitops-confirm-apply'));
    await act(settle);
    const sent = {
      contextName: 'kind',
      yaml: row('c', 'changed').desiredYaml,
      resource: 'configmaps',
      name: 'c',
      namespace: 'shop',
    };
    expect(callsOf('resources.apply')).toEqual([
      { ...sent, dryRun: true },
      { ...sent, dryRun: false },
    ]);
    expect(toast.success).toHaveBeenCalledWith('ConfigMap c updated');
    expect(callsOf('gitops.scan')).toHaveLength(2);
    expect(screen.queryByTestId('gitops-apply-confirm')).toBeNull();
  });

  it('a failed dry run sends no real apply and keeps the confirmation', async () => {
    answer('gitops.scan', report(row('b', 'missing')));
    answer('resources.capabilities', allowed);
    fail('resources.apply', 'admission webhook denied the request');
    view();
    await scanFolder();
    fireEvent.click(screen.getByTestId('gitops-apply-desired'));
    fireEvent.click(screen.getByTestId('gitops-confirm-apply'));
    await act(settle);
    expect(callsOf('resources.apply')).toEqual([expect.objectContaining({ dryRun: true })]);
    expect(screen.getByTestId('gitops-apply-error').textContent).toBe('admission webhook denied the request');
    expect(toast.error).toHaveBeenCalledWith('Failed to apply drift');
    expect(screen.getByTestId('gitops-apply-confirm')).toBeTruthy();
  });

  it.each([
    [
      { ...allowed, create: false, reasons: { create: 'RBAC: cannot create configmaps in shop' } },
      'RBAC: cannot create configmaps in shop',
    ],
    [{ ...allowed, create: false }, 'Your identity is not allowed to create this resource.'],
  ])('a refused create shows why and keeps the button disabled (%#)', async (capabilities, reason) => {
    answer('gitops.scan', report(row('b', 'missing')));
    answer('resources.capabilities', capabilities);
    view();
    await scanFolder();
    expect(screen.getByTestId('gitops-apply-note').textContent).toBe(reason);
    expect((screen.getByTestId('gitops-apply-desired') as HTMLButtonElement).disabled).toBe(true);
  });

  it('a failing permission check leaves the apply to the API server', async () => {
    answer('gitops.scan', report(row('c', 'changed')));
    fail('resources.capabilities', 'capabilities timed out');
    view();
    await scanFolder();
    const panel = screen.getByTestId('gitops-diff-panel');
    expect(panel.textContent).toContain(
      'Capability check unavailable. The API server will still authorize the apply. capabilities timed out',
    );
    expect((within(panel).getByTestId('gitops-apply-desired') as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('recent folders', () => {
  it('keeps five, most recent first, and moves a listed one to the front', () => {
    let recent: string[] = [];
    for (const p of ['/1', '/2', '/3', '/4', '/5', '/6']) recent = rememberPath(recent, p);
    expect(recent).toEqual(['/6', '/5', '/4', '/3', '/2']);
    expect(rememberPath(recent, '/3')).toEqual(['/3', '/6', '/5', '/4', '/2']);
  });

  it.each([
    ['["/a", 3, "/b"]', ['/a', '/b']],
    ['{"a": 1}', []],
    ['not json', []],
  ])('reads %s as %j', (stored, expected) => {
    localStorage.setItem(RECENT_PATHS_KEY, stored);
    expect(readRecentPaths()).toEqual(expected);
  });
});

describe('an object written in two files', () => {
  it('is a row per file, each selected on its own', async () => {
    const copy = row('a', 'changed', { sourceFile: '/repo/copy.yaml', alsoIn: ['/repo/a.yaml'] });
    answer('gitops.scan', report(row('a', 'clean', { alsoIn: ['/repo/copy.yaml'] }), copy));
    answer('resources.capabilities', allowed);
    view();
    await scanFolder();
    const rows = screen.getAllByTestId('gitops-resource-row');
    expect(rows).toHaveLength(2);
    expect(rows.map((r) => r.getAttribute('aria-selected'))).toEqual(['false', 'true']);
    fireEvent.click(rows[0]!);
    await act(settle);
    expect(rows.map((r) => r.getAttribute('aria-selected'))).toEqual(['true', 'false']);
  });
});

describe('drift rows from the keyboard', () => {
  it('are one tab stop on the selected row; the arrows move and Enter or Space shows a row', async () => {
    answer('gitops.scan', report(row('a', 'clean'), row('b', 'changed'), row('c', 'missing')));
    answer('resources.capabilities', allowed);
    view();
    await scanFolder();
    const rows = screen.getAllByTestId('gitops-resource-row');
    expect(rows.map((r) => r.tabIndex)).toEqual([-1, 0, -1]);
    act(() => rows[1]!.focus());
    fireEvent.keyDown(rows[1]!, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(rows[2]);
    fireEvent.keyDown(rows[2]!, { key: 'Enter' });
    await act(settle);
    expect(rows[2]!.getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(rows[2]!, { key: 'Home' });
    expect(document.activeElement).toBe(rows[0]);
    fireEvent.keyDown(rows[0]!, { key: ' ' });
    await act(settle);
    expect(rows[0]!.getAttribute('aria-selected')).toBe('true');
    expect(rows.map((r) => r.tabIndex)).toEqual([0, -1, -1]);
  });
});
