import { create } from 'zustand';
import { rpc, type FleetOverview } from '@/lib/engine-api';
import { messageOf } from './cluster/scope';

// A snapshot younger than this is reused without asking the engine again.
export const FLEET_CACHE_MS = 30_000;

export interface FleetState {
  overview: FleetOverview | null;
  isLoading: boolean;
  hasLoadedOnce: boolean;
  error: string | null;
  lastLoadedAt: number;
  loadFleetOverview: (force?: boolean) => Promise<FleetOverview | null>;
  // The engine's newer evidence of one context's reach, so a kept snapshot
  // never contradicts what the rest of the window shows.
  noteReach: (context: string, reachable: boolean, reason: string) => void;
}

export const initialFleetFields = (): Omit<FleetState, 'loadFleetOverview' | 'noteReach'> => ({
  overview: null,
  isLoading: false,
  hasLoadedOnce: false,
  error: null,
  lastLoadedAt: 0,
});

// One request at a time: a forced load during a running one joins it.
let inFlight: Promise<FleetOverview | null> | null = null;

export const useFleetStore = create<FleetState>()((set, get) => ({
  ...initialFleetFields(),

  loadFleetOverview: (force = false) => {
    const { overview, lastLoadedAt } = get();
    if (!force && overview && Date.now() - lastLoadedAt < FLEET_CACHE_MS) return Promise.resolve(overview);
    if (inFlight) return inFlight;
    set({ isLoading: true, error: null });
    const request = (async () => {
      try {
        const answer = await rpc('clusters.fleetOverview');
        if (!answer) {
          set({ isLoading: false, hasLoadedOnce: true, error: 'No fleet overview data was returned.' });
          return null;
        }
        set({ overview: answer, isLoading: false, hasLoadedOnce: true, error: null, lastLoadedAt: Date.now() });
        return answer;
      } catch (error) {
        console.warn('[FleetStore] Failed to load fleet overview:', error);
        set({ isLoading: false, hasLoadedOnce: true, error: messageOf(error) });
        return null;
      } finally {
        inFlight = null;
      }
    })();
    inFlight = request;
    return request;
  },

  noteReach: (context, reachable, reason) => {
    const { overview, hasLoadedOnce } = get();
    const row = overview?.clusters?.find((c) => c.contextName === context);
    if (!overview || !row || (row.status === 'offline') === !reachable) return;
    if (reachable) {
      // Its figures are not known yet: read the fleet again.
      set({ lastLoadedAt: 0 });
      if (hasLoadedOnce) void get().loadFleetOverview(true);
      return;
    }
    const clusters = overview.clusters!.map((c) =>
      c.contextName === context ? { ...c, status: 'offline', ...(reason ? { error: reason } : {}) } : c,
    );
    set({ overview: { ...overview, clusters } });
  },
}));
