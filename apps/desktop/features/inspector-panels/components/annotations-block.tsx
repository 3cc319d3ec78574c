import { Disclosure } from './disclosure';

// "Annotations (<n>)", closed at first; nothing when there are none.
export function AnnotationsBlock({ annotations }: { annotations: Record<string, string> }) {
  const entries = Object.entries(annotations);
  if (entries.length === 0) return null;
  return (
    <div data-testid="annotations-block" className="rounded-lg border border-border bg-surface p-3">
      <Disclosure summary={`Annotations (${entries.length})`} className="font-semibold uppercase tracking-wide">
        <ul className="mt-2 space-y-1 font-mono text-[11px]">
          {entries.map(([k, v]) => (
            <li key={k} className="break-all">
              <span className="text-muted">{k}</span>: {v}
            </li>
          ))}
        </ul>
      </Disclosure>
    </div>
  );
}
