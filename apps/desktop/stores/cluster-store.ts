// The interface's model of the cluster it works on. This is its connection
// life cycle as far as the application root needs it: the context list, the
// selected namespace, the splash flag and the polling interval. Resource lists,
// diagnosis, overview and their notifications join it with the views that
// show them.

import { create } from 'zustand';
import { resetStreamCredentials, rpc, subscribe } from '@/lib/ipc';

export type ConnectionStatus = 'checking' | 'connected' | 'degraded' | 'offline';

export interface ContextEntry {
  name: string;
  cluster: string;
  server: string;
  provider: string;
  authType: string;
  namespace: string;
  status: ConnectionStatus;
  latencyMs: number;
}

interface ContextSummary {
  name?: string;
  cluster?: string;
  server?: string;
  provider?: string;
  authType?: string;
  namespace?: string;
}

interface ListContextsResult {
  currentContext?: string;
  configPath?: string;
  contexts?: ContextSummary[] | null;
}

export interface ClusterState {
  availableContexts: ContextEntry[];
  currentContext: string;
  configPath: string;
  isLoading: boolean;
  connectionStatus: ConnectionStatus;
  serverVersion: string;
  latencyMs: number;
  currentNamespace: string;
  availableNamespaces: string[];
  splashDismissed: boolean;
  autoRefreshInterval: number;
  loadContexts: () => Promise<void>;
  initEventListener: () => Promise<() => void>;
  setCurrentNamespace: (namespace: string) => void;
  setSplashDismissed: (dismissed: boolean) => void;
  setAutoRefreshInterval: (ms: number) => void;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

function contextEntries(contexts: ContextSummary[], current: string): ContextEntry[] {
  return contexts.map((c) => ({
    name: text(c.name),
    cluster: text(c.cluster),
    server: text(c.server),
    provider: text(c.provider),
    authType: text(c.authType),
    namespace: text(c.namespace),
    status: c.name === current ? 'checking' : 'offline',
    latencyMs: 0,
  }));
}

export const useClusterStore = create<ClusterState>()((set, get) => ({
  availableContexts: [],
  currentContext: '',
  configPath: '',
  isLoading: false,
  connectionStatus: 'checking',
  serverVersion: '',
  latencyMs: 0,
  currentNamespace: 'all',
  availableNamespaces: ['all', 'default'],
  splashDismissed: false,
  autoRefreshInterval: 0,

  loadContexts: async () => {
    set({ isLoading: true });
    let answer: ListContextsResult | null;
    try {
      answer = await rpc<ListContextsResult | null>('clusters.listContexts');
    } catch (error) {
      console.error('[ClusterStore] Failed to load contexts:', error);
      set({ isLoading: false, connectionStatus: 'offline' });
      return;
    }
    const contexts = Array.isArray(answer?.contexts) ? answer.contexts : [];
    if (contexts.length === 0) {
      set({
        availableContexts: [],
        currentContext: '',
        connectionStatus: 'offline',
        serverVersion: 'No cluster connected',
        latencyMs: 0,
        isLoading: false,
      });
      return;
    }
    const named = text(answer?.currentContext);
    const current = named !== '' ? named : text(contexts[0]?.name);
    set({
      availableContexts: contextEntries(contexts, named),
      currentContext: current,
      configPath: text(answer?.configPath),
      isLoading: false,
    });
  },

  initEventListener: async () => {
    const unsubscribes = await Promise.all([
      subscribe('engine:restarted', () => {
        resetStreamCredentials();
        void get().loadContexts();
      }),
    ]);
    return () => unsubscribes.forEach((unsubscribe) => unsubscribe());
  },

  setCurrentNamespace: (currentNamespace) => set({ currentNamespace }),
  setSplashDismissed: (splashDismissed) => set({ splashDismissed }),
  setAutoRefreshInterval: (autoRefreshInterval) => set({ autoRefreshInterval }),
}));
