import { StickyNote } from 'lucide-react';
import { CopyButton } from '@/features/workloads';
import { Disclosure } from './disclosure';
import { Section } from './section-heading';

export function PodAnnotations({ annotations }: { annotations: Record<string, string> }) {
  const entries = Object.entries(annotations);
  if (entries.length === 0) return null;
  const summary = (
    <>
      <StickyNote className="size-3.5" aria-hidden />
      Annotations
      <span className="font-mono font-normal">{entries.length}</span>
    </>
  );
  return (
    <Section testId="pod-annotations">
      <Disclosure summary={summary} className="gap-2 font-semibold uppercase tracking-wide">
        <ul className="mt-2 space-y-1.5">
          {entries.map(([k, v]) => (
            <li key={k} className="flex items-start gap-2 font-mono text-[11px]">
              <div className="min-w-0 flex-1">
                <div className="break-all text-muted">{k}</div>
                <div className="line-clamp-3 break-all">{v}</div>
              </div>
              <CopyButton text={`${k}=${v}`} success={`Copied annotation: ${k}`} label="Copy Annotation" />
            </li>
          ))}
        </ul>
      </Disclosure>
    </Section>
  );
}
