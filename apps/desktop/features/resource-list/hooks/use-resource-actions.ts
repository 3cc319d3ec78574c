'use client';

// Edit, delete and create requests for one object of a kind the generic
// resource editor knows; a kind outside its table does nothing.

import { createTargetFor, editTargetFor } from '@/lib/resources/resource-kinds';
import { useClusterStore } from '@/stores/cluster-store';

export interface ResourceActions {
  editResource: (kind: string, name: string, namespace: string, status?: string, data?: unknown) => void;
  deleteResource: (kind: string, name: string, namespace: string) => void;
  createResource: (kind: string, namespace: string) => void;
}

const store = () => useClusterStore.getState();

export const resourceActions: ResourceActions = {
  // The inspector's edit tab, on the namespace the kind table gives ("default" for none or "all").
  editResource: (kind, name, namespace, status = '', data) => {
    const target = editTargetFor(kind, name, namespace);
    if (!target) return;
    store().openInspector({ kind, name, namespace: target.namespace, status, data, initialTab: 'edit' });
  },
  deleteResource: (kind, name, namespace) => {
    const target = editTargetFor(kind, name, namespace);
    if (!target) return;
    const { apiVersion, resource } = target;
    store().openDeleteResource({ apiVersion, kind, resource, name, namespace: target.namespace });
  },
  createResource: (kind, namespace) => {
    const target = createTargetFor(kind, namespace);
    if (target) void store().openResourceEditor(target);
  },
};

export const useResourceActions = (): ResourceActions => resourceActions;
