'use client';

// The ServiceAccounts screen: automount pills, secret and image-pull secret counts.

import { UserCog } from 'lucide-react';
import { ListScreen, type ListScreenSpec, type ResourceColumn, Tip } from '@/features/resource-list';
import type { ServiceAccountSummary } from '@/lib/engine-api';
import { serviceAccountFilters, serviceAccountSearchFields, serviceAccountStatus } from '../lib/access-rows';

function NamesCount({ names }: { names: readonly string[] | null | undefined }) {
  const list = names ?? [];
  return (
    <Tip content={list.join(', ')}>
      <span className="font-mono">{list.length}</span>
    </Tip>
  );
}

const columns: ResourceColumn<ServiceAccountSummary>[] = [
  {
    key: 'secrets',
    label: 'Secrets',
    sortValue: (a) => (a.secretNames ?? []).length,
    render: (a) => <NamesCount names={a.secretNames} />,
  },
  {
    key: 'imagePulls',
    label: 'Image pulls',
    sortValue: (a) => (a.imagePullSecretNames ?? []).length,
    render: (a) => <NamesCount names={a.imagePullSecretNames} />,
  },
];

const screen: ListScreenSpec<'serviceAccounts'> = {
  listKind: 'serviceAccounts',
  actions: {
    kind: 'ServiceAccount',
    status: (a: ServiceAccountSummary) => serviceAccountStatus(a).label,
    edit: 'resource',
    canDelete: true,
    createKind: 'ServiceAccount',
  },
  kubectl: { describe: 'serviceaccount', get: 'serviceaccounts' },
  icon: UserCog,
  nounSingular: 'ServiceAccount',
  nounPlural: 'service accounts',
  searchPlaceholder: 'Filter service accounts by name, namespace, secret...',
  searchFields: serviceAccountSearchFields,
  filters: serviceAccountFilters,
  columns,
  getStatus: serviceAccountStatus,
  emptyDescription: 'ServiceAccounts provide identity for workloads running in a namespace.',
  idPrefix: 'serviceaccounts',
};

export const ServiceAccountsView = () => <ListScreen {...screen} />;
