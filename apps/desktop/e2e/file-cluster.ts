// The cluster half of a browser test file's set-up (workspace.ts is the page
// half): the pieces checked, the local test cluster started, the file's
// namespaces made before its tests and all of it taken down after them.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { kubectlAs, missingPieces, startCluster, type Cluster } from './harness';

export interface FileClusterOptions {
  // A cluster of the file's own, as startCluster's `own`.
  own?: boolean;
  // Made before the tests, deleted after them.
  namespaces?: string[];
  // Made by the tests themselves: deleted after them, if there.
  madeByTests?: string[];
  // Names a scratch folder, made now (paths in it may be module constants) and removed after the tests.
  scratch?: string;
  // What else the tests need, made once the namespaces are there; runs only with a cluster.
  setUp?: () => unknown;
  // Runs once the namespaces are asked to go, only with a cluster: for what lies
  // outside them, which may wait for what is inside (a volume for its claim).
  tearDown?: () => unknown;
}

export interface FileCluster {
  // Throws why there is none: read it only in a test that has not skipped.
  readonly cluster: Cluster;
  readonly scratch: string;
  // kubectl as the cluster's admin.
  readonly kubectl: (input: string, ...args: string[]) => string;
  // Skips the running test when there is no cluster, with the reason.
  skipWithout: (ctx: { skip: (condition: boolean, note?: string) => void }) => void;
}

export function clusterPerFile(options: FileClusterOptions = {}): FileCluster {
  let cluster: Cluster | undefined;
  let missing = '';
  const scratch = options.scratch ? mkdtempSync(path.join(tmpdir(), `lumavane-e2e-${options.scratch}-`)) : undefined;
  const file: FileCluster = {
    get cluster() {
      if (!cluster) throw new Error(`no test cluster: ${missing || 'not started yet'}`);
      return cluster;
    },
    get scratch() {
      if (!scratch) throw new Error('this file asked for no scratch folder');
      return scratch;
    },
    kubectl: (input, ...args) => kubectlAs(file.cluster)(input, ...args),
    skipWithout: (ctx) => ctx.skip(!cluster, missing),
  };

  beforeAll(async () => {
    const lacking = missingPieces();
    if (lacking) throw new Error(`cannot run the browser tests: ${lacking}`);
    const started = startCluster({ own: options.own });
    if (typeof started === 'string') {
      missing = started;
      return;
    }
    cluster = started;
    for (const namespace of options.namespaces ?? []) file.kubectl('', 'create', 'namespace', namespace);
    await options.setUp?.();
  });

  afterAll(async () => {
    try {
      if (cluster) {
        const namespaces = [...(options.namespaces ?? []), ...(options.madeByTests ?? [])];
        if (namespaces.length > 0)
          file.kubectl('', 'delete', 'namespace', ...namespaces, '--ignore-not-found', '--wait=false');
        await options.tearDown?.();
      }
    } finally {
      cluster?.stop();
      if (scratch) rmSync(scratch, { recursive: true, force: true });
    }
  });

  return file;
}
