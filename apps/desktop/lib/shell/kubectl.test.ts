import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { aimKubectlLine, kubectlCommand, type KubectlTarget } from './kubectl';

// The words a POSIX shell makes of a pasted line.
const wordsOf = (line: string) =>
  execFileSync('sh', ['-c', `printf '%s\\0' ${line.replace(/^kubectl /, '')}`])
    .toString()
    .split('\0')
    .slice(0, -1);

describe('kubectlCommand', () => {
  it.each<[KubectlTarget, string]>([
    [{ context: 'dev' }, 'kubectl --context dev get pods -n shop'],
    [
      { context: 'kind-a', kubeconfig: '/home/u/.lumavane/clusters/a.yaml' },
      'kubectl --context kind-a --kubeconfig /home/u/.lumavane/clusters/a.yaml get pods -n shop',
    ],
    [{ context: '' }, 'kubectl get pods -n shop'],
  ])('%j', (target, line) => {
    expect(kubectlCommand(target, 'get', 'pods', '-n', 'shop')).toBe(line);
  });

  // A context or file name of any text reaches kubectl as one word.
  it.each<KubectlTarget>([
    { context: 'arn:aws:eks:eu-west-1:1:cluster/prod (work)' },
    { context: "it's; rm -rf ~", kubeconfig: '/home/u/My Files/$(id)/kube.yaml' },
  ])('%j survives a POSIX shell', (target) => {
    const line = kubectlCommand(target, 'describe', 'pod', 'web 1');
    expect(wordsOf(line)).toEqual([
      '--context',
      target.context,
      ...(target.kubeconfig ? ['--kubeconfig', target.kubeconfig] : []),
      'describe',
      'pod',
      'web 1',
    ]);
  });
});

describe('aimKubectlLine', () => {
  const at = { context: 'prod eu', kubeconfig: '/k/p.yaml' };
  it.each([
    [
      'kubectl describe pod -n shop web-1',
      "kubectl --context 'prod eu' --kubeconfig /k/p.yaml describe pod -n shop web-1",
    ],
    ['kubectl', "kubectl --context 'prod eu' --kubeconfig /k/p.yaml"],
    ['kubectlx get pods', 'kubectlx get pods'],
    ['echo kubectl get pods', 'echo kubectl get pods'],
  ])('%j', (line, aimed) => {
    expect(aimKubectlLine(at, line)).toBe(aimed);
  });
});
