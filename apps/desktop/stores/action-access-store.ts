import { create } from 'zustand';
import { rpc, type AccessSubject, type RulesReview } from '@/lib/engine-api';

// The rules the API server reports for the current identity, per context and
// namespace: one review serves every action of a screen. `unknown` where the
// server could not say (the call failed, or it answered without rules), which
// keeps every action offered.
export type ActionReview = { state: 'loading' } | { state: 'read'; review: RulesReview } | { state: 'unknown' };

// Read again when a screen asks after this long: grants change now and then.
const KEPT_MS = 5 * 60_000;

export const reviewKey = (context: string, namespace: string) => `${context}\n${namespace}`;

export interface ActionAccessState {
  reviews: Record<string, ActionReview>;
  ensureReview: (context: string, namespace: string) => void;
}

const readAt = new Map<string, number>();
const identities = new Map<string, Promise<AccessSubject>>();

function identityOf(context: string): Promise<AccessSubject> {
  let asked = identities.get(context);
  if (!asked) {
    asked = rpc('access.currentIdentity', { contextName: context }).then((id) => ({
      ...id,
      kind: 'User' as const,
      groups: id.groups ?? [],
    }));
    // A failed answer is asked again next time.
    asked.catch(() => identities.delete(context));
    identities.set(context, asked);
  }
  return asked;
}

export const useActionAccessStore = create<ActionAccessState>()((set, get) => ({
  reviews: {},
  ensureReview: (context, namespace) => {
    if (!context || !namespace || namespace === 'all') return;
    const key = reviewKey(context, namespace);
    const at = readAt.get(key);
    if (get().reviews[key] && at !== undefined && Date.now() - at < KEPT_MS) return;
    readAt.set(key, Date.now());
    const put = (review: ActionReview) => set((s) => ({ reviews: { ...s.reviews, [key]: review } }));
    if (!get().reviews[key]) put({ state: 'loading' });
    void (async () => {
      try {
        const subject = await identityOf(context);
        const effective = await rpc('access.effective', { contextName: context, subject, namespace });
        put(effective.serverRules ? { state: 'read', review: effective.serverRules } : { state: 'unknown' });
      } catch {
        put({ state: 'unknown' });
      }
    })();
  },
}));
