// The Permissions Checker's state for one context and namespace. The view
// makes a new one when either changes, so it starts over on the user's own
// identity (the fallback service account follows the namespace), and an
// answer that comes back for the previous scope lands in a store nobody shows.
// `ownRulesNamespace` is where the engine asks the cluster for the rules of
// the current identity when that is the subject.

import { createStore } from 'zustand/vanilla';
import {
  rpc,
  type AccessDecision,
  type AccessOperation,
  type AccessSubject,
  type EffectivePermissions,
} from '@/lib/engine-api';
import { messageOf } from '@/stores/cluster/scope';
import { defaultSubject, identitySubject, NO_CONTEXT } from './permission-texts';

export interface CheckerState {
  subject: AccessSubject;
  identity: AccessSubject | null;
  effective: EffectivePermissions | null;
  decision: AccessDecision | null;
  isLoading: boolean;
  isIdentityLoading: boolean;
  isChecking: boolean;
  loadError: string | null;
  identityError: string | null;
  checkError: string | null;
  loadEffective: (subject: AccessSubject) => Promise<void>;
  loadCurrentIdentity: () => Promise<void>;
  updateSubject: (subject: AccessSubject) => void;
  load: () => Promise<void>;
  check: (operation: AccessOperation) => Promise<void>;
}

export type CheckerStore = ReturnType<typeof createCheckerStore>;

export const createCheckerStore = (context: string, namespace: string, ownRulesNamespace: string) =>
  createStore<CheckerState>()((set, get) => ({
    subject: defaultSubject(namespace),
    identity: null,
    effective: null,
    decision: null,
    isLoading: false,
    isIdentityLoading: false,
    isChecking: false,
    loadError: null,
    identityError: null,
    checkError: null,

    loadEffective: async (subject) => {
      if (!context) {
        set({ loadError: NO_CONTEXT });
        return;
      }
      set({ isLoading: true, loadError: null, decision: null });
      try {
        set({
          effective: await rpc('access.effective', { contextName: context, subject, namespace: ownRulesNamespace }),
        });
      } catch (error) {
        set({ effective: null, loadError: messageOf(error) });
      } finally {
        set({ isLoading: false });
      }
    },

    loadCurrentIdentity: async () => {
      if (!context) {
        set({ identityError: NO_CONTEXT });
        return;
      }
      set({ isIdentityLoading: true, identityError: null });
      let subject: AccessSubject;
      try {
        subject = identitySubject(await rpc('access.currentIdentity', { contextName: context }));
        set({ identity: subject, subject, effective: null, decision: null, checkError: null, loadError: null });
      } catch (error) {
        subject = defaultSubject(namespace);
        set({ identityError: messageOf(error), identity: null, subject });
      }
      try {
        await get().loadEffective(subject);
      } finally {
        set({ isIdentityLoading: false });
      }
    },

    updateSubject: (subject) => set({ subject, effective: null, decision: null, checkError: null, loadError: null }),

    load: () => get().loadEffective(get().subject),

    check: async (operation) => {
      if (!context) {
        set({ checkError: NO_CONTEXT });
        return;
      }
      set({ isChecking: true, checkError: null });
      try {
        set({ decision: await rpc('access.explain', { contextName: context, subject: get().subject, operation }) });
      } catch (error) {
        set({ decision: null, checkError: messageOf(error) });
      } finally {
        set({ isChecking: false });
      }
    },
  }));
