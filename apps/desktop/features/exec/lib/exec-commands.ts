// The quick diagnostic commands and the debug-container command the exec
// dialog offers; copied texts quote every name for a POSIX shell.

import { kubectlCommand, type KubectlTarget } from '@/lib/shell/kubectl';

export const quickCommands: ReadonlyArray<readonly [label: string, command: string]> = [
  ['Directory', 'ls -la'],
  ['Environment', 'env'],
  ['Processes', 'ps aux || ps -ef'],
  ['Disk Usage', 'df -h'],
  ['OS Info', 'uname -a'],
  ['Network DNS', 'cat /etc/resolv.conf'],
  ['Listening Ports', 'netstat -tuln || ss -tulpn || cat /proc/net/tcp'],
  ['Memory Info', 'free -m || cat /proc/meminfo'],
];

export function debugCommand(at: KubectlTarget, namespace: string, pod: string, container: string): string {
  return kubectlCommand(at, 'debug', '-it', '-n', namespace, pod, '--image=busybox', `--target=${container || 'main'}`);
}
