import { create } from 'zustand';
import type { AccessOperation } from '@/lib/engine-api';

// A refused call's operation, handed to the Permissions Checker; an operation
// record without a non-resource URL.
export type PendingOperation = Omit<AccessOperation, 'nonResourceURL'> & { verb: string; resource: string };

export interface PermissionsState {
  pendingOperation: PendingOperation | null;
  // The context that refused it: the checker of another context ignores it.
  pendingContext: string;
  setPendingOperation: (operation: PendingOperation, context: string) => void;
}

// Not kept: the checker keeps the last hand-off until the window closes.
export const usePermissionsStore = create<PermissionsState>()((set) => ({
  pendingOperation: null,
  pendingContext: '',
  setPendingOperation: (operation, context) => set({ pendingOperation: operation, pendingContext: context }),
}));
