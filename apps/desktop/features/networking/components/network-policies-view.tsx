'use client';

// The Network Policies screen: direction pills and the pod selector, types
// and rule columns.

import { Shield } from 'lucide-react';
import { useState } from 'react';
import {
  Chip,
  describeCommand,
  getCommand,
  More,
  Muted,
  ResourceListView,
  Tip,
  useListKind,
  useRowActions,
  type ResourceColumn,
} from '@/features/resource-list';
import type { NetworkPolicySummary } from '@/lib/engine-api';
import {
  policyFilters,
  policySearchFields,
  policyStatus,
  rulesCell,
  shortPodSelector,
  typesText,
} from '../lib/network-policies-rows';

function RulesCellView({ policy, direction }: { policy: NetworkPolicySummary; direction: 'Ingress' | 'Egress' }) {
  const cell = rulesCell(policy, direction);
  if (cell.empty) return <Muted>{cell.text}</Muted>;
  return (
    <Tip content={cell.tooltip}>
      <span className="truncate">{cell.text}</span>
      <More count={cell.more} />
    </Tip>
  );
}

const columns: ResourceColumn<NetworkPolicySummary>[] = [
  {
    key: 'podSelector',
    label: 'Pod Selector',
    sortValue: (p) => p.podSelector,
    render: (p) => (
      <Tip content={p.podSelector}>
        <Chip>{shortPodSelector(p.podSelector)}</Chip>
      </Tip>
    ),
  },
  {
    key: 'types',
    label: 'Types',
    sortValue: (p) => typesText(p, ','),
    render: (p) => (
      <Tip content={typesText(p, ' + ')}>
        {(p.policyTypes ?? []).map((t) => (
          <Chip key={t} tint={t === 'Ingress' ? 'sky' : 'violet'}>
            {t}
          </Chip>
        ))}
      </Tip>
    ),
  },
  {
    key: 'ingressRules',
    label: 'Ingress Rules',
    sortValue: (p) => p.ingressRules,
    render: (p) => <RulesCellView policy={p} direction="Ingress" />,
  },
  {
    key: 'egressRules',
    label: 'Egress Rules',
    sortValue: (p) => p.egressRules,
    render: (p) => <RulesCellView policy={p} direction="Egress" />,
  },
];

const describe = (p: NetworkPolicySummary) => describeCommand('networkpolicy', p.name, p.namespace);
const codeCommand = (ns: string) => getCommand('networkpolicies', ns);

export function NetworkPoliciesView() {
  const list = useListKind('networkPolicies');
  const [filter, setFilter] = useState('all');
  const actions = useRowActions<NetworkPolicySummary>({
    kind: 'NetworkPolicy',
    edit: 'resource',
    canDelete: true,
    createKind: 'NetworkPolicy',
  });
  return (
    <ResourceListView<NetworkPolicySummary>
      icon={Shield}
      nounSingular="NetworkPolicy"
      nounPlural="network policies"
      list={list}
      searchPlaceholder="Filter policies by name, pod selector, peer, port..."
      searchFields={policySearchFields}
      filters={policyFilters}
      activeFilter={filter}
      setActiveFilter={setFilter}
      columns={columns}
      getStatus={policyStatus}
      describeCommand={describe}
      codeCommand={codeCommand}
      emptyDescription="NetworkPolicies select pods and declare which ingress and egress traffic is allowed."
      idPrefix="network-policies"
      {...actions}
    />
  );
}
