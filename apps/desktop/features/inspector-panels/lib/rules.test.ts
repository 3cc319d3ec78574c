import { describe, expect, it } from 'vitest';
import { samplePod } from '../testing/samples';
import { podConditionTone, workloadConditionTone } from './condition-tones';
import { byteText, secondsOr } from './format';
import { allocatedText, levelOf, nodeRoles, percentOf, podCapacity, podDensity } from './node-rules';
import {
  envShownValue,
  filterEnv,
  ipFamily,
  labelsYaml,
  pendingNotice,
  podQuickCommands,
  splitController,
  splitLabelKey,
  MASK,
} from './pod-rules';

describe('pod notices while starting', () => {
  const containers = (...names: string[]) =>
    names.map((name) => ({ name, image: 'i', ready: false, restartCount: 0, state: 'Waiting' }));

  it('names the first init- container of an initializing pod and offers its logs', () => {
    const notice = pendingNotice(samplePod({ status: 'PodInitializing', containers: containers('app', 'init-db') }));
    expect(notice).toMatchObject({ title: 'Pod Initializing', containerName: 'init-db', withLogs: true });
  });

  it.each([
    [
      'a PodScheduled message',
      [{ type: 'PodScheduled', status: 'False', message: '0/2 nodes are available' }],
      '0/2 nodes are available',
    ],
    [
      'no PodScheduled condition',
      [],
      'Pod is queued in the Kubernetes scheduler and waiting to be placed onto an available cluster node.',
    ],
  ])('a pending pod with %s explains it by that', (_, conditions, rootCause) => {
    expect(pendingNotice(samplePod({ status: 'Pending', conditions }))).toMatchObject({
      title: 'Pending Scheduling',
      rootCause,
      withLogs: false,
    });
  });

  it.each(['Running', 'Completed', 'CrashLoopBackOff'])('gives no notice for %s', (status) => {
    expect(pendingNotice(samplePod({ status }))).toBeUndefined();
  });
});

describe('pod texts', () => {
  it.each([
    ['10.244.0.5', 'IPv4'],
    ['fd00::5', 'IPv6'],
    ['', '-'],
    ['-', '-'],
  ])('%j is %s', (ip, family) => expect(ipFamily(ip)).toBe(family));

  it.each([
    ['DaemonSet/agent', { kind: 'DaemonSet', name: 'agent' }],
    ['standalone', { name: 'standalone' }],
    ['Kind/name/with/slashes', { kind: 'Kind', name: 'name/with/slashes' }],
  ])('controller %s splits into %j', (text, parts) => expect(splitController(text)).toEqual(parts));

  it.each([
    ['app.kubernetes.io/name', { prefix: 'app.kubernetes.io/', rest: 'name' }],
    ['app', { prefix: '', rest: 'app' }],
  ])('label key %s shows %j', (key, parts) => expect(splitLabelKey(key)).toEqual(parts));

  it('copies all labels as YAML with quoted values', () => {
    expect(labelsYaml({ app: 'agent', tier: 'a b' })).toBe('labels:\n  app: "agent"\n  tier: "a b"');
  });

  it('quotes every name in the quick commands for a POSIX shell', () => {
    const at = { context: 'dev' };
    expect(podQuickCommands(at, { name: 'web-1', namespace: 'shop' })).toEqual([
      ['Logs', 'kubectl --context dev logs -n shop web-1 -f'],
      ['Exec', 'kubectl --context dev exec -it -n shop web-1 -- sh'],
      ['Describe', 'kubectl --context dev describe pod -n shop web-1'],
    ]);
    const [, logs] = podQuickCommands(at, { name: 'x; rm -rf ~', namespace: "it's" })[0]!;
    expect(logs).toBe(`kubectl --context dev logs -n 'it'\\''s' 'x; rm -rf ~' -f`);
  });
});

describe('environment values', () => {
  const long = 'a'.repeat(40);
  it.each([
    [{ name: 'PASSWORD', valueFrom: 'Secret:db[password]' }, false, MASK],
    [{ name: 'PASSWORD', valueFrom: 'Secret:db[password]' }, true, 'Secret:db[password]'],
    [{ name: 'COLOR', valueFrom: 'ConfigMap:ui[color]' }, false, MASK],
    [{ name: 'LONG', value: long }, false, `${'a'.repeat(35)}...`],
    [{ name: 'LONG', value: long }, true, long],
    [{ name: 'MODE', value: 'fast' }, false, 'fast'],
    [{ name: 'EMPTY' }, true, ''],
  ])('%j revealed=%s shows %j', (v, revealed, shown) => expect(envShownValue(v, revealed)).toBe(shown));

  it('searches names, values and sources ignoring case', () => {
    const vars = [
      { name: 'A', value: 'x' },
      { name: 'B', valueFrom: 'Secret:db[k]' },
      { name: 'zed', value: 'y' },
    ];
    expect(filterEnv(vars, 'secret').map((v) => v.name)).toEqual(['B']);
    expect(filterEnv(vars, 'ZE').map((v) => v.name)).toEqual(['zed']);
    expect(filterEnv(vars, '')).toHaveLength(3);
  });
});

describe('condition tones', () => {
  it.each([
    [{ type: 'Ready', status: 'True' }, 'healthy'],
    [{ type: 'Ready', status: 'False' }, 'critical'],
    [{ type: 'Ready', status: 'Unknown' }, 'warning'],
    [{ type: 'DisruptionTarget', status: 'True' }, 'warning'],
  ])('pod %j is %s', (c, tone) => expect(podConditionTone(c)).toBe(tone));

  it.each([
    [{ type: 'Available', status: 'True' }, 'healthy'],
    [{ type: 'Available', status: 'False' }, 'critical'],
    [{ type: 'ReplicaFailure', status: 'True' }, 'critical'],
    [{ type: 'ReplicaFailure', status: 'False' }, 'healthy'],
    [{ type: 'Progressing', status: 'True' }, 'warning'],
    [{ type: 'Suspended', status: 'True' }, 'warning'],
    [{ type: 'Suspended', status: 'False' }, 'healthy'],
    [{ type: 'Progressing', status: 'False', reason: 'ProgressDeadlineExceeded' }, 'critical'],
    [{ type: 'Progressing', status: 'False', reason: 'BackoffLimit' }, 'critical'],
    [{ type: 'Progressing', status: 'False', reason: 'NewReplicaSetAvailable' }, 'healthy'],
    [{ type: 'Complete', status: 'Unknown' }, 'muted'],
  ])('workload %j is %s', (c, tone) => expect(workloadConditionTone(c)).toBe(tone));
});

describe('node figures', () => {
  it.each([
    [{ podCapacity: 0, activePods: 55 }, 110, 50],
    [{ activePods: 11 }, 110, 10],
    [{ podCapacity: 4, activePods: 3 }, 4, 75],
  ])('%j has capacity %i and density %i%%', (row, capacity, density) => {
    expect(podCapacity(row)).toBe(capacity);
    expect(podDensity(row)).toBe(density);
  });

  it.each([
    [{ cpuPercent: 37 }, 37],
    [{ cpuPercent: '42.5' }, 42.5],
    [{ cpuPercent: 'n/a' }, 0],
    [{}, 0],
  ])('allocation percent of %j is %d', (row, percent) => expect(percentOf(row, 'cpuPercent')).toBe(percent));

  it.each([
    [69, 'normal'],
    [70, 'warning'],
    [89, 'warning'],
    [90, 'critical'],
  ])('%d%% is %s', (p, level) => expect(levelOf(p)).toBe(level));

  it.each([
    ['1500m (37%)', '1500m'],
    ['2Gi (12.5%)', '2Gi'],
    ['0m', '0m'],
    ['', '0'],
  ])('allocated %j shows %j', (text, shown) => expect(allocatedText(text)).toBe(shown));

  it.each([
    [{ roles: 'control-plane, master' }, ['control-plane', 'master']],
    [{ roles: ['agent'] }, ['agent']],
    [{ roles: [] }, ['worker']],
    [{}, ['worker']],
  ])('roles of %j are %j', (row, roles) => expect(nodeRoles(row)).toEqual(roles));
});

describe('byte and time texts', () => {
  it.each([
    [-1, '—'],
    [625, '625 B'],
    [1024, '1.0 KB'],
    [2048, '2.0 KB'],
    [10240, '10 KB'],
    [5 * 1024 * 1024, '5.0 MB'],
    [3 * 1024 ** 5, '3072 TB'],
  ])('%d bytes are %s', (bytes, text) => expect(byteText(bytes)).toBe(text));

  it.each([
    [0, '-'],
    [undefined, '-'],
    [30, '30s'],
  ])('%j seconds read %s', (value, text) => expect(secondsOr(value, '-')).toBe(text));
});
