import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);

import type { DiagnoseServiceResult } from '@/lib/engine-api';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, fail, resetFakeTransport, settle } from '@/stores/cluster/testing/fake-transport';
import { contractSample } from '@/lib/engine-api/testing/contract-sample';
import { ServiceDiagnosticsDialog } from './components/service-diagnostics-dialog';
import { checkTone, summaryBadge } from './lib/check-presentation';

const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`);
const result = (over: Partial<DiagnoseServiceResult> = {}): DiagnoseServiceResult => ({
  service: { name: 'web', namespace: 'shop' },
  dnsName: 'web.shop.svc.cluster.local',
  summary: 'Failing',
  generatedAt: '2026-01-01T10:00:00Z',
  checks: [
    { id: 'endpoints', label: 'Ready endpoints', status: 'fail', message: 'No ready endpoints', details: lines(12) },
    { id: 'probe', label: 'HTTP probe', status: 'skipped', message: 'No probe port given' },
  ],
  ...over,
});

beforeEach(() => {
  resetFakeTransport();
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'a' });
});
afterEach(cleanup);

describe('check presentation', () => {
  it.each([
    ['Healthy', false, 'Healthy', 'healthy'],
    ['Degraded', false, 'Degraded', 'warning'],
    ['Failing', false, 'Failing', 'critical'],
    ['Partly', false, 'Partly', 'muted'],
    [undefined, true, 'Checking', 'muted'],
    [undefined, false, 'Not run', 'muted'],
  ])('summary %s (loading %s) reads %s in %s', (summary, loading, label, variant) =>
    expect(summaryBadge(summary, loading)).toEqual({ label, variant }),
  );
  it.each([
    ['pass', 'pass'],
    ['fail', 'fail'],
    ['skipped', 'neutral'],
  ])('status %s is shown as %s', (status, tone) => expect(checkTone(status)).toBe(tone));
});

describe('ServiceDiagnosticsDialog', () => {
  it("shows every check of the engine's answer with its status and message", async () => {
    const sample = contractSample('networking.diagnoseService');
    answer('networking.diagnoseService', sample);
    render(<ServiceDiagnosticsDialog />);
    act(() => useClusterStore.getState().openServiceDiagnostics({ namespace: 'contract-samples', serviceName: 'web' }));
    await act(settle);
    const cards = screen.getAllByTestId('service-diagnostics-check');
    expect(cards.map((c) => c.textContent)).toEqual(
      sample.checks!.map((c) => expect.stringContaining(`${c.label}${c.status}${c.message}`)),
    );
    expect(screen.getByTestId('service-diagnostics-summary').textContent).toBe(sample.summary);
  });

  it('shows the checks with at most 8 detail lines and re-runs without a blank probe port', async () => {
    answer('networking.diagnoseService', result());
    render(<ServiceDiagnosticsDialog />);
    act(() =>
      useClusterStore.getState().openServiceDiagnostics({ namespace: 'shop', serviceName: 'web', probePort: 8080 }),
    );
    await act(settle);
    expect(screen.getByText('web · shop')).toBeTruthy();
    expect(screen.getByTestId('service-diagnostics-summary').textContent).toBe('Failing');
    expect(screen.getByText('web.shop.svc.cluster.local')).toBeTruthy();
    const cards = screen.getAllByTestId('service-diagnostics-check');
    expect(cards[0]!.querySelector('pre')!.textContent!.split('\n')).toEqual(lines(8));
    expect(cards[1]!.textContent).toContain('skipped');
    expect((screen.getByLabelText('Probe port') as HTMLInputElement).value).toBe('8080');

    fireEvent.change(screen.getByLabelText('Probe port'), { target: { value: '  ' } });
    fail('networking.diagnoseService', 'Failed to diagnose service: timeout');
    fireEvent.click(screen.getByRole('button', { name: 'Re-run' }));
    await act(settle);
    expect(callsOf('networking.diagnoseService')).toEqual([
      { contextName: 'a', namespace: 'shop', serviceName: 'web', probePort: 8080 },
      { contextName: 'a', namespace: 'shop', serviceName: 'web' },
    ]);
    expect(screen.getByText('Failed to diagnose service: timeout')).toBeTruthy();
    expect(screen.getAllByTestId('service-diagnostics-check')).toHaveLength(2);

    fireEvent.click(screen.getByRole('button', { name: 'Close diagnostics' }));
    expect(useClusterStore.getState().diagnosticsTarget).toBeNull();
  });
});
