// What the log and terminal browser tests share: pods of the fake nodes and
// the log lines their containers serve.
import type { Cluster } from './harness';
import type { WorkspaceOptions } from './workspace';

export const podManifest = (namespace: string, name: string, node: string, containers = ['app']) => ({
  apiVersion: 'v1',
  kind: 'Pod',
  metadata: { name, namespace },
  spec: {
    nodeName: node,
    tolerations: [{ operator: 'Exists' }],
    containers: containers.map((c) => ({ name: c, image: `registry.example/${c}:1` })),
  },
});

// One CRI log line as the fake containers serve them.
export function criLine(second: number, text: string, stream = 'stdout'): string {
  const stamp = `2024-05-01T10:${String(Math.floor(second / 60) % 60).padStart(2, '0')}:${String(second % 60).padStart(2, '0')}.000000000Z`;
  return `${stamp} ${stream} F ${text}\n`;
}

// The page of the stream tests: connected to the admin's context (or to the
// given kubeconfigs' current one), dark, with the clipboard.
export const streamPage = (
  cluster: Cluster,
  kubeconfigs = [cluster.env.LUMAVANE_KUBECONFIG_ADMIN!],
): WorkspaceOptions => ({ kubeconfigs, theme: 'dark', clipboard: true, until: 'connected' });
