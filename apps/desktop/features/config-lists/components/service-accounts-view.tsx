'use client';

// The ServiceAccounts screen: automount pills, secret and image-pull secret counts.

import { UserCog } from 'lucide-react';
import { useState } from 'react';
import {
  describeCommand,
  getCommand,
  ResourceListView,
  Tip,
  useListKind,
  useRowActions,
  type ResourceColumn,
} from '@/features/resource-list';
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

const describe = (a: ServiceAccountSummary) => describeCommand('serviceaccount', a.name, a.namespace);
const codeCommand = (ns: string) => getCommand('serviceaccounts', ns);
const recordStatus = (a: ServiceAccountSummary) => serviceAccountStatus(a).label;

export function ServiceAccountsView() {
  const list = useListKind('serviceAccounts');
  const [filter, setFilter] = useState('all');
  const actions = useRowActions<ServiceAccountSummary>({
    kind: 'ServiceAccount',
    status: recordStatus,
    edit: 'resource',
    canDelete: true,
    createKind: 'ServiceAccount',
  });
  return (
    <ResourceListView<ServiceAccountSummary>
      icon={UserCog}
      nounSingular="ServiceAccount"
      nounPlural="service accounts"
      list={list}
      autoRefresh={false}
      searchPlaceholder="Filter service accounts by name, namespace, secret..."
      searchFields={serviceAccountSearchFields}
      filters={serviceAccountFilters}
      activeFilter={filter}
      setActiveFilter={setFilter}
      columns={columns}
      getStatus={serviceAccountStatus}
      describeCommand={describe}
      codeCommand={codeCommand}
      emptyDescription="ServiceAccounts provide identity for workloads running in a namespace."
      idPrefix="serviceaccounts"
      {...actions}
    />
  );
}
