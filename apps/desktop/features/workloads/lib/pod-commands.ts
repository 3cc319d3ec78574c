// The kubectl texts the Pods screen copies, for the context the pods were
// read from; every name is quoted for a POSIX shell.

import type { PodSummary } from '@/lib/engine-api';
import { kubectlCommand, type KubectlTarget } from '@/lib/shell/kubectl';

interface PortFacts {
  containerPort?: number;
}

// The first port of the first container, else 8080.
export function firstPort(pod: Pick<PodSummary, 'containers'>): number {
  const ports = (pod.containers?.[0]?.ports ?? []) as PortFacts[];
  const port = ports[0]?.containerPort;
  return typeof port === 'number' ? port : 8080;
}

export function podCommands(
  at: KubectlTarget,
  pod: Pick<PodSummary, 'name' | 'namespace' | 'containers'>,
): Array<[string, string]> {
  const { name, namespace } = pod;
  const port = firstPort(pod);
  return [
    ['Logs (Follow)', kubectlCommand(at, 'logs', name, '-n', namespace, '-f')],
    ['Interactive Shell', kubectlCommand(at, 'exec', '-it', name, '-n', namespace, '--', '/bin/sh')],
    ['Describe Pod', kubectlCommand(at, 'describe', 'pod', name, '-n', namespace)],
    ['Port Forward', kubectlCommand(at, 'port-forward', `pod/${name}`, `${port}:${port}`, '-n', namespace)],
    ['Delete Pod', kubectlCommand(at, 'delete', 'pod', name, '-n', namespace)],
  ];
}

export function containerLogsCommand(
  at: KubectlTarget,
  pod: Pick<PodSummary, 'name' | 'namespace'>,
  container: string,
): string {
  return kubectlCommand(at, 'logs', pod.name, '-c', container, '-n', pod.namespace, '-f');
}
