import { describe, expect, it } from 'vitest';
import {
  classifyPodIssue,
  isPodFailing,
  isPodPending,
  isPodRunning,
  matchesLabelSelector,
  podHealthClass,
  podStatusBadge,
  selectorToText,
  type PodRow,
} from './pod-health';

type Container = NonNullable<PodRow['containers']>[number];

const container = (over: Partial<Container> & Record<string, unknown> = {}): Container => ({
  name: 'app',
  image: 'nginx:1.27',
  ready: true,
  restartCount: 0,
  state: 'Running',
  ...over,
});

const pod = (over: Partial<PodRow> = {}): PodRow => ({
  name: 'web-1',
  namespace: 'shop',
  status: 'Running',
  ready: '1/1',
  nodeName: 'worker-1',
  containers: [container()],
  ...over,
});

describe('matchesLabelSelector', () => {
  const labels = { app: 'web', tier: 'front', empty: '' };
  it.each([
    ['app=web, tier', labels, true],
    ['app=web,tier=back', labels, false],
    ['app=', labels, false],
    ['empty=', labels, true],
    ['', labels, true],
    [' , ,', labels, true],
    ['=web', labels, false],
    ['missing', labels, false],
    ['app = web ', labels, true],
    ['app=Web', labels, false],
    ['app=web=ignored', labels, true],
    ['', undefined, false],
    ['app=web', null, false],
  ])('%j on %j is %s', (selector, given, expected) => {
    expect(matchesLabelSelector(given, selector)).toBe(expected);
  });
});

describe('selectorToText', () => {
  it.each([
    [{ app: 'web', tier: 'front' }, 'app=web,tier=front'],
    [{}, ''],
    [undefined, ''],
  ])('%j gives %j', (selector, text) => {
    expect(selectorToText(selector)).toBe(text);
  });
});

describe('classifyPodIssue', () => {
  it.each<[string, PodRow, Record<string, unknown> | undefined]>([
    ['a running ready pod', pod(), undefined],
    [
      'a completed pod with clean exits',
      pod({
        status: 'Completed',
        ready: '0/1',
        containers: [container({ ready: false, state: 'Terminated', exitCode: 0 })],
      }),
      undefined,
    ],
    [
      'a crash loop whose last end was OOMKilled',
      pod({
        status: 'CrashLoopBackOff',
        ready: '0/1',
        containers: [
          container({
            ready: false,
            state: 'Waiting',
            waitingReason: 'CrashLoopBackOff',
            lastTerminatedReason: 'OOMKilled',
          }),
        ],
      }),
      {
        type: 'oom',
        badge: 'Exit 137 • OOMKilled',
        containerName: 'app',
        exitCode: 137,
        rootCause: "Container 'app' exceeded memory limit and was killed by Linux kernel OOM killer.",
        detail: "OOMKilled: 'app' exceeded memory quota (Exit Code 137).",
      },
    ],
    [
      'a kill with exit code 137 but no OOMKilled reason',
      pod({
        status: 'Error',
        ready: '0/1',
        containers: [container({ ready: false, state: 'Terminated', exitCode: 137, lastTerminatedReason: 'Error' })],
      }),
      { type: 'crash', badge: 'Exit 137 • CrashLoop', exitCode: 137 },
    ],
    [
      'status OOMKilled without containers',
      pod({ status: 'OOMKilled', containers: [] }),
      { type: 'oom', containerName: 'primary' },
    ],
    [
      'a crash loop with a waiting message',
      pod({
        status: 'CrashLoopBackOff',
        ready: '0/1',
        containers: [
          container({
            ready: false,
            state: 'Waiting',
            waitingReason: 'CrashLoopBackOff',
            exitCode: 2,
            waitingMessage: 'back-off 5m',
          }),
        ],
      }),
      {
        type: 'crash',
        badge: 'Exit 2 • CrashLoop',
        title: 'CrashLoopBackOff (Exit 2)',
        exitCode: 2,
        rootCause: 'back-off 5m',
        severity: 'critical',
      },
    ],
    [
      'a crash loop without code or message',
      pod({ status: 'CrashLoopBackOff', containers: null }),
      {
        type: 'crash',
        badge: 'Exit 1 • CrashLoop',
        containerName: 'primary',
        rootCause: "Application process in container 'primary' crashed upon startup (Exit Code 1).",
        detail: "CrashLoop: Container 'primary' repeatedly crashing on start (Exit 1).",
      },
    ],
    [
      'an image pull failure',
      pod({
        status: 'Pending',
        ready: '0/1',
        containers: [
          container({ ready: false, state: 'Waiting', waitingReason: 'ErrImagePull', image: 'ghcr.io/x:1' }),
        ],
      }),
      {
        type: 'image',
        badge: 'ImagePullErr',
        rootCause: "Kubernetes kubelet cannot download image 'ghcr.io/x:1'.",
        actionableTip: "Verify 'ghcr.io/x:1' exists in registry and required 'imagePullSecrets' are configured.",
      },
    ],
    [
      'a missing config map',
      pod({
        status: 'CreateContainerConfigError',
        ready: '0/1',
        containers: [
          container({
            ready: false,
            state: 'Waiting',
            waitingReason: 'CreateContainerConfigError',
            waitingMessage: 'configmap "x" not found',
          }),
        ],
      }),
      {
        type: 'config',
        rootCause: 'configmap "x" not found',
        actionableTip: "Verify referenced ConfigMaps, Secrets, and env/volume mounts exist in namespace 'shop'.",
      },
    ],
    [
      'status InvalidImageName',
      pod({ status: 'InvalidImageName', containers: [] }),
      { type: 'config', rootCause: 'Failed to initialize container runtime due to missing ConfigMap or Secret keys.' },
    ],
    [
      'a failed container with a code',
      pod({
        status: 'Error',
        ready: '0/1',
        containers: [container({ name: 'job', ready: false, state: 'Terminated', exitCode: 3 })],
      }),
      {
        type: 'failed',
        badge: 'Exit 3 • Error',
        title: 'Pod Execution Failure (Error)',
        containerName: 'job',
        exitCode: 3,
        rootCause: "Container 'job' encountered a fatal error during execution with status 'Error' (Exit Code 3).",
        detail: 'Runtime Error: Container failed with status Error (Exit 3).',
      },
    ],
    [
      'a failed pod with exit code 0',
      pod({
        status: 'Failed',
        ready: '0/1',
        containers: [container({ ready: false, state: 'Terminated', exitCode: 0 })],
      }),
      {
        type: 'failed',
        badge: 'Failed (Failed)',
        containerName: undefined,
        exitCode: undefined,
        rootCause: "Container 'app' encountered a fatal error during execution with status 'Failed'.",
        detail: 'Runtime Error: Container failed with status Failed.',
      },
    ],
    [
      'one of two containers unready',
      pod({ ready: '1/2', containers: [container(), container({ name: 'sidecar', ready: false })] }),
      {
        type: 'unready',
        badge: '1/2 Probe Failing',
        severity: 'warning',
        containerName: 'sidecar',
        title: 'Readiness Probe Failing (1/2)',
      },
    ],
    [
      'none of two ready, with a condition message',
      pod({
        ready: '0/2',
        containers: [container({ ready: false }), container({ name: 'b', ready: false })],
        conditions: [{ type: 'PodScheduled' }, { type: 'Ready', message: 'containers with unready status: [app b]' }],
      }),
      {
        type: 'unready',
        severity: 'critical',
        rootCause: 'containers with unready status: [app b]',
        detail: "Readiness Failed: 0/2 ready in 'app'. Traffic blocked.",
      },
    ],
    ['running with 0/0 ready', pod({ ready: '0/0', containers: [] }), undefined],
    [
      'an evicted pod',
      pod({ status: 'Evicted', ready: '0/1', nodeName: 'worker-3', containers: [] }),
      { type: 'failed', badge: 'Evicted', detail: "Evicted from node 'worker-3' due to host resource pressure." },
    ],
  ])('%s', (_, row, expected) => {
    const issue = classifyPodIssue(row);
    if (expected === undefined) expect(issue).toBeUndefined();
    else expect(issue).toMatchObject(expected);
  });
});

describe('pod status predicates and badge', () => {
  const waiting = (reason: string) => container({ ready: false, state: 'Waiting', waitingReason: reason });
  const terminated = (code: number, reason?: string) =>
    container({ ready: false, state: 'Terminated', exitCode: code, stateReason: reason });
  // row, failing, running, pending, badge
  it.each<[string, PodRow, boolean, boolean, boolean, [string, string, boolean]]>([
    ['running and ready', pod(), false, true, false, ['healthy', 'Running', false]],
    ['no ready text counts as 1/1', pod({ ready: undefined }), false, true, false, ['healthy', 'Running', false]],
    [
      'running 1/2',
      pod({ ready: '1/2', containers: [container(), container({ name: 'b', ready: false })] }),
      false,
      true,
      false,
      ['warning', 'Degraded (1/2)', false],
    ],
    [
      'running 0/2',
      pod({ ready: '0/2', containers: [container({ ready: false }), container({ name: 'b', ready: false })] }),
      true,
      false,
      false,
      ['critical', 'Unready (0/2)', true],
    ],
    ['running 0/0', pod({ ready: '0/0', containers: [] }), false, true, false, ['healthy', 'Running', false]],
    [
      'completed',
      pod({ status: 'Completed', ready: '0/1', containers: [terminated(0, 'Completed')] }),
      false,
      false,
      false,
      ['muted', 'Completed', false],
    ],
    [
      'succeeded',
      pod({ status: 'Succeeded', ready: '0/1', containers: [] }),
      false,
      false,
      false,
      ['muted', 'Succeeded', false],
    ],
    [
      'pending',
      pod({ status: 'Pending', ready: '0/1', containers: [] }),
      false,
      false,
      true,
      ['pending', 'Pending', true],
    ],
    [
      'creating',
      pod({ status: 'ContainerCreating', ready: '0/1', containers: [waiting('ContainerCreating')] }),
      false,
      false,
      true,
      ['pending', 'ContainerCreating', true],
    ],
    [
      'pending with an image pull error',
      pod({ status: 'Pending', ready: '0/1', containers: [waiting('ImagePullBackOff')] }),
      true,
      false,
      false,
      ['pending', 'Pending', true],
    ],
    [
      'terminating',
      pod({ status: 'Terminating', ready: '0/1', containers: [] }),
      false,
      false,
      false,
      ['warning', 'Terminating', true],
    ],
    [
      'crash loop',
      pod({ status: 'CrashLoopBackOff', ready: '0/1', containers: [waiting('CrashLoopBackOff')] }),
      true,
      false,
      false,
      ['critical', 'CrashLoopBackOff', true],
    ],
    ['evicted', pod({ status: 'Evicted', containers: [] }), true, false, false, ['critical', 'Evicted', true]],
    [
      'OOMKilled only as a waiting reason does not count by itself',
      pod({ status: 'Completed', ready: '0/1', containers: [waiting('OOMKilled')] }),
      false,
      false,
      false,
      ['muted', 'Completed', false],
    ],
    [
      'a terminated container with a non-zero code',
      pod({ status: 'Completed', ready: '0/1', containers: [terminated(2)] }),
      true,
      false,
      false,
      ['muted', 'Completed', false],
    ],
    [
      'an unknown status',
      pod({ status: 'Unknown', ready: '0/1', containers: [] }),
      true,
      false,
      false,
      ['critical', 'Unknown', true],
    ],
    [
      'running with a crashing sidecar',
      pod({ ready: '1/2', containers: [container(), waiting('CrashLoopBackOff')] }),
      true,
      false,
      false,
      ['warning', 'Degraded (1/2)', false],
    ],
  ])('%s', (_, row, failing, running, pending, [variant, label, pulse]) => {
    expect([isPodFailing(row), isPodRunning(row), isPodPending(row)]).toEqual([failing, running, pending]);
    // The one-pass class agrees with the three rules.
    expect(podHealthClass(row)).toBe(failing ? 'failing' : running ? 'running' : pending ? 'pending' : undefined);
    expect(podStatusBadge(row)).toEqual({ variant, label, pulse });
  });
});
