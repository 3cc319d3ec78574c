import { create } from 'zustand';
import type { AccessOperation } from '@/lib/engine-api';

// A refused call's operation, handed to the Permissions Checker; an operation
// record without a non-resource URL.
export type PendingOperation = Omit<AccessOperation, 'nonResourceURL'> & { verb: string; resource: string };

export interface PermissionsState {
  pendingOperation: PendingOperation | null;
  setPendingOperation: (operation: PendingOperation) => void;
}

// Not kept: the checker keeps the last hand-off until the window closes.
export const usePermissionsStore = create<PermissionsState>()((set) => ({
  pendingOperation: null,
  setPendingOperation: (operation) => set({ pendingOperation: operation }),
}));
