import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => (await import('@/stores/cluster/testing/fake-transport')).fakeIpc);
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() } }));

import { TooltipProvider } from '@/components/ui';
import type { DiagnosisContainer, PodDiagnosis } from '@/lib/engine-api';
import { answer, callsOf, deferred, fail, resetFakeTransport, settle } from '@/stores/cluster/testing/fake-transport';
import { contractSample } from '@/lib/engine-api/testing/contract-sample';
import { PodTroubleshootingAssistant } from './index';
import { checkBadge, containerBadge, eventWhen, severityBadge, usageTexts } from './lib/diagnosis-presentation';

const crashLoop: PodDiagnosis = {
  contextName: 'staging',
  namespace: 'shop',
  podName: 'crasher',
  generatedAt: '2026-01-01T10:00:00Z',
  severity: 'critical',
  issueType: 'crash',
  healthy: false,
  title: 'Container is crash-looping',
  summary: 'app restarted 5 times.',
  rootCause: 'The process exits with code 1.',
  ownerKind: 'ReplicaSet',
  ownerName: 'web-5d9',
  nodeName: 'kwok-node-0',
  suggestedFixes: [
    { id: 'logs', title: 'Read the previous logs', description: 'See why it exits.', severity: 'critical' },
  ],
  evidence: [
    {
      id: 'restarts',
      label: 'Restarts',
      status: 'fail',
      summary: '5 restarts',
      details: ['last exit 1', 'reason Error'],
    },
  ],
  containers: [
    {
      name: 'app',
      image: 'registry.example/app:1',
      ready: false,
      restartCount: 5,
      state: 'Waiting',
      stateMessage: 'back-off 5m0s',
      exitCode: 1,
      limits: { memory: '128Mi' },
      metricsAvailable: false,
      probes: [],
      logExcerpt: 'panic: boom',
      logSource: 'previous',
    },
  ],
  events: [
    {
      type: 'Warning',
      reason: 'BackOff',
      message: 'Back-off restarting',
      count: 5,
      lastTimestamp: '2026-01-01T10:05:00Z',
    },
  ],
  suggestedCommands: [{ label: 'Describe pod', command: 'kubectl describe pod -n shop crasher' }],
};

const container = (over: Partial<DiagnosisContainer>): DiagnosisContainer => ({
  name: 'app',
  image: 'i',
  ready: true,
  restartCount: 0,
  state: 'Running',
  ...over,
});

const assistant = (props = { contextName: 'staging', namespace: 'shop', name: 'crasher' }) =>
  render(
    <TooltipProvider>
      <PodTroubleshootingAssistant {...props} />
    </TooltipProvider>,
  );

beforeEach(resetFakeTransport);
afterEach(cleanup);

describe('diagnosis texts', () => {
  it.each([
    ['critical', 'Critical', 'critical'],
    ['warning', 'Needs attention', 'warning'],
    ['info', 'Informational', 'pending'],
    ['healthy', 'Healthy', 'healthy'],
    ['odd', 'Healthy', 'healthy'],
  ])('severity %s reads %s in %s', (severity, label, variant) =>
    expect(severityBadge(severity)).toEqual({ label, variant }),
  );

  it.each([
    ['pass', 'Pass', 'healthy'],
    ['fail', 'Fail', 'critical'],
    ['normal', 'Normal', 'pending'],
    ['odd', 'Skipped', 'muted'],
  ])('evidence %s reads %s in %s', (status, label, variant) => expect(checkBadge(status)).toEqual({ label, variant }));

  it.each([
    [{ metricsAvailable: true, memoryUsageBytes: 268435456, cpuUsageMillicores: 12 }, '12m', '256.0 MiB'],
    [{ metricsAvailable: true, memoryUsageBytes: 512 }, '—', '512 B'],
    [{ metricsAvailable: true, memoryUsageBytes: 0 }, '—', '—'],
    [{ metricsAvailable: false, memoryUsageBytes: 512 }, 'usage unavailable', 'usage unavailable'],
  ])('usage of %o reads CPU %s, memory %s', (over, cpu, memory) =>
    expect(usageTexts(container(over))).toEqual({ cpu, memory }),
  );

  it.each([
    [{ ready: true, state: 'Running' }, 'Running · ready', 'healthy'],
    [{ ready: false, state: 'Waiting' }, 'Waiting · not ready', 'critical'],
    [{ ready: false, state: 'Running' }, 'Running · not ready', 'warning'],
    [{ ready: false, state: 'Terminated' }, 'Terminated · not ready', 'warning'],
  ])('container %o shows %s in %s', (over, label, variant) =>
    expect(containerBadge(container(over))).toEqual({ label, variant }),
  );

  it.each([
    [1, '2026-01-01T10:05:00Z'],
    [5, '×5'],
  ])('an event seen %d times shows %s', (count, text) =>
    expect(eventWhen({ type: 'Normal', reason: 'r', message: 'm', count, lastTimestamp: '2026-01-01T10:05:00Z' })).toBe(
      text,
    ),
  );
});

describe('PodTroubleshootingAssistant', () => {
  it("lays out the engine's diagnosis of a healthy pod", async () => {
    const sample = contractSample('pods.diagnose');
    answer('pods.diagnose', sample);
    assistant({ contextName: sample.contextName, namespace: sample.namespace, name: sample.podName });
    await act(settle);
    expect(screen.getByTestId('pod-diagnosis-severity').textContent).toBe('Healthy');
    expect(screen.getByTestId('pod-diagnosis-summary').textContent).toContain('No Active Failure Detected');
    expect(screen.getByTestId('pod-diagnosis-container').textContent).toContain('Running · ready');
    const copies = screen.getAllByTestId('pod-diagnosis-command-copy');
    expect(copies).toHaveLength(sample.suggestedCommands!.length);
    // Aimed at the context diagnosed, whatever the shell it is pasted into points at.
    expect(
      screen.getByText(`kubectl --context ${sample.contextName} describe pod -n ${sample.namespace} ${sample.podName}`),
    ).toBeTruthy();
  });

  it('asks for the context the view shows and lays out the verdict, evidence and next steps', async () => {
    answer('pods.diagnose', crashLoop);
    assistant();
    expect(screen.getByTestId('pod-diagnosis-loading').textContent).toContain('Correlating pod evidence...');
    await act(settle);
    expect(callsOf('pods.diagnose')).toEqual([{ contextName: 'staging', namespace: 'shop', podName: 'crasher' }]);
    expect(screen.getByTestId('pod-diagnosis-severity').textContent).toBe('Critical');
    const summary = screen.getByTestId('pod-diagnosis-summary');
    expect(summary.textContent).toContain('Critical · crash');
    expect(summary.textContent).toContain('Root causeThe process exits with code 1.');
    expect(summary.textContent).toContain('owner: ReplicaSet/web-5d9');
    expect(screen.getByTestId('pod-diagnosis-fixes').textContent).toContain('Read the previous logs');
    const evidence = screen.getByTestId('pod-diagnosis-evidence');
    expect(within(evidence).getByText('Fail')).toBeTruthy();
    expect(evidence.textContent).toContain('5 restarts');
    expect(within(evidence).getByText('reason Error')).toBeTruthy();
    const box = screen.getByTestId('pod-diagnosis-container');
    expect(box.textContent).toContain('Waiting · not ready');
    expect(box.textContent).toContain('exit 1');
    expect(box.textContent).toContain('No probes configured.');
    expect(box.textContent).toContain('previous logs');
    expect(box.textContent).toContain('panic: boom');
    expect(screen.getByTestId('pod-diagnosis-events').textContent).toContain('×5');
    expect(screen.getByTestId('pod-diagnosis-command-copy').getAttribute('aria-label')).toBe('Copy Describe pod');
    expect(screen.getByText(/· node kwok-node-0$/)).toBeTruthy();
  });

  it('without evidence and containers shows no headings for them, but always the fixes', async () => {
    answer('pods.diagnose', { ...crashLoop, evidence: undefined, containers: null, suggestedFixes: [] });
    assistant();
    await act(settle);
    expect(screen.queryByTestId('pod-diagnosis-evidence')).toBeNull();
    expect(screen.queryByTestId('pod-diagnosis-containers')).toBeNull();
    expect(screen.getByTestId('pod-diagnosis-fixes').textContent).toContain(
      'No remediation is suggested for this pod.',
    );
  });

  it('shows only the second pod when the first answers after the switch', async () => {
    const first = deferred();
    answer('pods.diagnose', (p: unknown) =>
      (p as { podName: string }).podName === 'crasher'
        ? first.promise
        : { ...crashLoop, podName: 'other', title: 'Second' },
    );
    const { rerender } = assistant();
    rerender(
      <TooltipProvider>
        <PodTroubleshootingAssistant contextName="staging" namespace="shop" name="other" />
      </TooltipProvider>,
    );
    await act(settle);
    first.resolve({ ...crashLoop, title: 'First' });
    await act(settle);
    expect(screen.getByTestId('pod-diagnosis-summary').textContent).toContain('Second');
    expect(screen.queryByText('First')).toBeNull();
  });

  it('a failed first diagnosis offers a retry; a failed refresh keeps the result under a banner', async () => {
    fail('pods.diagnose', 'Failed to diagnose pod: pods "crasher" not found');
    assistant();
    await act(settle);
    expect(screen.getByText('Unable to build a diagnosis')).toBeTruthy();
    expect(screen.getByText('Failed to diagnose pod: pods "crasher" not found')).toBeTruthy();

    answer('pods.diagnose', crashLoop);
    fireEvent.click(screen.getByRole('button', { name: 'Retry diagnosis' }));
    await act(settle);
    expect(screen.getByTestId('pod-diagnosis-summary')).toBeTruthy();

    fail('pods.diagnose', 'timeout');
    fireEvent.click(screen.getByTestId('pod-diagnosis-refresh'));
    await act(settle);
    expect(screen.getByText('Diagnosis refresh failed: timeout')).toBeTruthy();
    expect(within(screen.getByTestId('pod-diagnosis-summary')).getByText('Container is crash-looping')).toBeTruthy();
  });
});
