'use client';

// Under a list's toolbar while its rows are not current: they stay as last
// seen, and this says since when and why.

import { CloudOff } from 'lucide-react';
import { ListBanner } from './list-banner';

export function NotCurrentBanner({ text, testId = 'list-not-current' }: { text: string | null; testId?: string }) {
  if (!text) return null;
  return <ListBanner text={text} testId={testId} icon={CloudOff} tone="warning" />;
}
