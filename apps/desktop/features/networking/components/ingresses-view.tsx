'use client';

// The routing screen: Ingresses and Gateway API resources behind a switch;
// each list keeps its pressed pill while the tab stays open.

import { useState } from 'react';
import { AnimatedTabs, TabPanel } from '@/components/ui';
import { useListKind } from '@/features/resource-list';
import { GatewayList } from './gateway-list';
import { IngressesList } from './ingresses-list';

type Shown = 'ingresses' | 'gateways';

export function IngressesView() {
  const ingresses = useListKind('ingresses');
  const gateways = useListKind('gatewayResources');
  const [shown, setShown] = useState<Shown>('ingresses');
  const [ingressFilter, setIngressFilter] = useState('all');
  const [gatewayFilter, setGatewayFilter] = useState('all');
  return (
    <div data-testid="ingresses-view" className="flex h-full min-h-0 flex-col">
      <div className="flex items-center gap-3 border-b border-border px-4 py-2">
        <AnimatedTabs
          ariaLabel="Routing resources"
          layoutId="routing-switch"
          size="sm"
          tabs={[
            { id: 'ingresses', label: 'Ingresses', badge: ingresses.totalCount },
            { id: 'gateways', label: 'Gateway API', badge: gateways.totalCount },
          ]}
          activeId={shown}
          onChange={(id) => setShown(id as Shown)}
        />
        <span className="text-[11px] text-muted">Ingress and Gateway API traffic routing</span>
      </div>
      <TabPanel activeId={shown} className="min-h-0 flex-1">
        {shown === 'ingresses' ? (
          <IngressesList list={ingresses} filter={ingressFilter} setFilter={setIngressFilter} />
        ) : (
          <GatewayList list={gateways} filter={gatewayFilter} setFilter={setGatewayFilter} />
        )}
      </TabPanel>
    </div>
  );
}
