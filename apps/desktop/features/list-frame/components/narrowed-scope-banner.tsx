'use client';

// Under a list's toolbar while "all" is selected by an identity that may
// not list all namespaces: which namespace the rows are from, and why.

import { Filter } from 'lucide-react';
import { narrowedText, type NarrowedScope } from '@/stores/cluster/scope';
import { ListBanner } from './list-banner';

export function NarrowedScopeBanner({ narrowed }: { narrowed: NarrowedScope | null }) {
  if (!narrowed) return null;
  return <ListBanner text={narrowedText(narrowed)} testId="list-narrowed-scope" icon={Filter} tone="info" />;
}
