'use client';

import dynamic from 'next/dynamic';
import { useState } from 'react';
import { useClusterStore } from '@/stores/cluster-store';

const ResourceInspector = dynamic(
  () => import('@/features/inspector/components/resource-inspector').then((m) => m.ResourceInspector),
  { ssr: false },
);

// The inspector drawer, fetched when a resource is first inspected and kept
// mounted after, so it can slide out when it closes.
export function InspectorMount() {
  const open = useClusterStore((s) => s.isInspectorOpen);
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  return opened ? <ResourceInspector /> : null;
}
