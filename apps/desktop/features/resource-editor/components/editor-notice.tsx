import { Info, Lock, TriangleAlert } from 'lucide-react';
import type { ReactNode } from 'react';
import { cn } from '@/lib/cn';

const tones = {
  error: { icon: TriangleAlert, className: 'border-rose-500/40 bg-rose-500/10 text-rose-700 dark:text-rose-400' },
  denied: { icon: Lock, className: 'border-amber-500/40 bg-amber-500/10 text-amber-700 dark:text-amber-400' },
  advice: { icon: Info, className: 'border-sky-500/40 bg-sky-500/10 text-sky-700 dark:text-sky-300' },
} as const;

// One notice above a manifest editor. The text wraps: a server's refusal is
// often long and is the whole point of the notice.
export function EditorNotice({ tone, children }: { tone: keyof typeof tones; children: ReactNode }) {
  const { icon: Icon, className } = tones[tone];
  return (
    <div
      role={tone === 'error' ? 'alert' : 'note'}
      data-testid={`editor-notice-${tone}`}
      className={cn('flex items-start gap-2 rounded-md border px-3 py-2 text-xs break-words', className)}
    >
      <Icon className="mt-0.5 h-3.5 w-3.5 shrink-0" />
      <span className="min-w-0 flex-1 whitespace-pre-wrap">{children}</span>
    </div>
  );
}
