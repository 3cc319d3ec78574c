import { AlertTriangle, TerminalSquare } from 'lucide-react';
import { CopyButton } from '@/features/workloads';
import { useKubectlTarget } from '@/stores/cluster/kubectl-target';
import { isSteadyStatus, podQuickCommands } from '../lib/pod-rules';
import { Section, SectionHeading } from './section-heading';

export function PodQuickCommands({ name, namespace, status }: { name: string; namespace: string; status: string }) {
  const kubectl = useKubectlTarget();
  return (
    <Section testId="pod-quick-commands">
      <SectionHeading icon={TerminalSquare}>Quick CLI Commands</SectionHeading>
      <ul className="space-y-1.5">
        {podQuickCommands(kubectl, { name, namespace }).map(([label, command]) => (
          <li key={label} className="flex items-center gap-2 rounded-md bg-surface-elevated px-2 py-1.5">
            <span className="w-16 shrink-0 text-[11px] text-muted">{label}</span>
            <code data-testid="quick-command" className="min-w-0 flex-1 truncate font-mono text-[11px]">
              {command}
            </code>
            <CopyButton text={command} success={`Copied: ${command}`} label={`Copy ${label} command`} />
          </li>
        ))}
      </ul>
      {!isSteadyStatus(status) && (
        <div className="mt-2 flex gap-2 rounded-md border border-amber-500/30 bg-amber-500/[0.06] p-2 text-[12px] text-amber-700 dark:text-amber-300">
          <AlertTriangle className="mt-0.5 size-3.5 shrink-0" aria-hidden />
          <div>
            <div className="font-semibold">Status: {status}</div>
            <div>
              Pod state is currently not in steady running phase. Open the logs or events tab for root-cause diagnosis.
            </div>
          </div>
        </div>
      )}
    </Section>
  );
}
