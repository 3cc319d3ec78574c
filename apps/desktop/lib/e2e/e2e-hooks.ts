// Lets the browser tests drive the real transport and the error catalogue.
// Only the build for the end-to-end tests (NEXT_PUBLIC_LUMAVANE_E2E=1) holds
// this module; every other one puts e2e-hooks.release.ts in its place.
import { explainError } from '@/lib/errors/explain-error';
import { getStreamCredentials, rpc } from '@/lib/ipc';
import { useClusterStore } from '@/stores/cluster-store';

export interface E2eHooks {
  rpc: typeof rpc;
  getStreamCredentials: typeof getStreamCredentials;
  explainError: typeof explainError;
  // The cluster store, to open its dialogs and read what it holds.
  clusterStore: typeof useClusterStore;
}

declare global {
  interface Window {
    __lumavaneE2E?: E2eHooks;
  }
}

export type InstallE2eHooks = () => void;

export const installE2eHooks: InstallE2eHooks | undefined = () => {
  window.__lumavaneE2E = { rpc, getStreamCredentials, explainError, clusterStore: useClusterStore };
};
