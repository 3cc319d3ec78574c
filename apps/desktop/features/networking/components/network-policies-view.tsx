'use client';

// The Network Policies screen: direction pills and the pod selector, types
// and rule columns.

import { Shield } from 'lucide-react';
import { Chip, ListScreen, type ListScreenSpec, More, Muted, type ResourceColumn, Tip } from '@/features/resource-list';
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

const screen: ListScreenSpec<'networkPolicies'> = {
  listKind: 'networkPolicies',
  actions: {
    kind: 'NetworkPolicy',
    edit: 'resource',
    canDelete: true,
    createKind: 'NetworkPolicy',
  },
  kubectl: { describe: 'networkpolicy', get: 'networkpolicies' },
  icon: Shield,
  nounSingular: 'NetworkPolicy',
  nounPlural: 'network policies',
  searchPlaceholder: 'Filter policies by name, pod selector, peer, port...',
  searchFields: policySearchFields,
  filters: policyFilters,
  columns,
  getStatus: policyStatus,
  emptyDescription: 'NetworkPolicies select pods and declare which ingress and egress traffic is allowed.',
  idPrefix: 'network-policies',
};

export const NetworkPoliciesView = () => <ListScreen {...screen} />;
