// The admin's kubeconfig with its server at a relay's address, as the
// context "lumavane-relayed": the same cluster, reached through the relay.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export const relayedContext = 'lumavane-relayed';

// Written into `folder`; returns its path.
export function relayedKubeconfig(env: Record<string, string>, relayPort: number, folder: string): string {
  const file = path.join(folder, 'relayed.kubeconfig');
  writeFileSync(
    file,
    readFileSync(env.LUMAVANE_KUBECONFIG_ADMIN!, 'utf8')
      .replaceAll(env.LUMAVANE_CLUSTER_SERVER!, `https://127.0.0.1:${relayPort}`)
      .replaceAll('lumavane-admin', relayedContext),
  );
  return file;
}
