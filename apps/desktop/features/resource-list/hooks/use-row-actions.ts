'use client';

// What a resource row's click and action buttons do: the row opens in the
// inspector; edit, delete and create go through the generic resource editor.

import type { SummaryRow } from '@/lib/engine-api';
import { useClusterStore } from '@/stores/cluster-store';
import { useResourceActions } from './use-resource-actions';

export interface RowActionOptions<T extends SummaryRow> {
  // One kind for the list, or the row's own on lists that mix kinds.
  kind: string | ((row: T) => string);
  // The status text of the inspector record; the row's `status` by default.
  status?: (row: T) => string;
  // The namespace of the inspector record; the row's by default.
  inspectorNamespace?: (row: T) => string;
  // "inspector": the inspector's edit tab with the record as shown;
  // "resource": the kind table's edit reference (namespace rules applied).
  edit?: 'inspector' | 'resource';
  canDelete?: boolean;
  // The kind the create button makes, in the namespace shown.
  createKind?: string;
}

export interface RowActionHandlers<T> {
  onRowClick: (row: T) => void;
  onEdit?: (row: T) => void;
  onDelete?: (row: T) => void;
  onCreate?: () => void;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

export function useRowActions<T extends SummaryRow>(options: RowActionOptions<T>): RowActionHandlers<T> {
  const { kind, status = (row: T) => text(row.status), inspectorNamespace, edit, canDelete, createKind } = options;
  const { editResource, deleteResource, createResource } = useResourceActions();
  const kindOf = typeof kind === 'string' ? () => kind : kind;
  const record = (row: T) => ({
    kind: kindOf(row),
    name: row.name,
    namespace: inspectorNamespace ? inspectorNamespace(row) : (row.namespace ?? ''),
    status: status(row),
    data: row,
  });
  const open = (resource: unknown) => useClusterStore.getState().openInspector(resource);
  return {
    onRowClick: (row) => open(record(row)),
    onEdit:
      edit === 'inspector'
        ? (row) => open({ ...record(row), initialTab: 'edit' })
        : edit === 'resource'
          ? (row) => editResource(kindOf(row), row.name, row.namespace ?? '', status(row), row)
          : undefined,
    onDelete: canDelete ? (row) => deleteResource(kindOf(row), row.name, row.namespace ?? '') : undefined,
    onCreate: createKind ? () => createResource(createKind, useClusterStore.getState().currentNamespace) : undefined,
  };
}
