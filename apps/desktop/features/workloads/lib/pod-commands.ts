// The kubectl texts the Pods screen copies; every name is quoted for a POSIX shell.

import type { PodSummary } from '@/lib/engine-api';
import { shellCommand } from '@/lib/shell/quote';

interface PortFacts {
  containerPort?: number;
}

// The first port of the first container, else 8080.
export function firstPort(pod: Pick<PodSummary, 'containers'>): number {
  const ports = (pod.containers?.[0]?.ports ?? []) as PortFacts[];
  const port = ports[0]?.containerPort;
  return typeof port === 'number' ? port : 8080;
}

export function podCommands(pod: Pick<PodSummary, 'name' | 'namespace' | 'containers'>): Array<[string, string]> {
  const { name, namespace } = pod;
  const port = firstPort(pod);
  return [
    ['Logs (Follow)', shellCommand('kubectl', 'logs', name, '-n', namespace, '-f')],
    ['Interactive Shell', shellCommand('kubectl', 'exec', '-it', name, '-n', namespace, '--', '/bin/sh')],
    ['Describe Pod', shellCommand('kubectl', 'describe', 'pod', name, '-n', namespace)],
    ['Port Forward', shellCommand('kubectl', 'port-forward', `pod/${name}`, `${port}:${port}`, '-n', namespace)],
    ['Delete Pod', shellCommand('kubectl', 'delete', 'pod', name, '-n', namespace)],
  ];
}

export function containerLogsCommand(pod: Pick<PodSummary, 'name' | 'namespace'>, container: string): string {
  return shellCommand('kubectl', 'logs', pod.name, '-c', container, '-n', pod.namespace, '-f');
}
