'use client';

import {
  Box,
  Check,
  Copy,
  FileCode,
  KeyRound,
  Layers,
  ListTree,
  Network,
  Pause,
  Play,
  RotateCcw,
  Scaling,
  Server,
  ShieldCheck,
  SquarePen,
  Terminal,
  Trash2,
  X,
  Zap,
  ScrollText,
  type LucideIcon,
} from 'lucide-react';
import { useCopy } from '@/components/ui/hooks/use-copy';
import { Tooltip } from '@/components/ui/tooltip';
import { useClusterStore } from '@/stores/cluster-store';
import { useInspectorAccess } from '../hooks/use-inspector-access';
import {
  cronJobAction,
  deleteWorkload,
  restartWorkload,
  scaleWorkload,
  viewCronJobJobs,
  viewWorkloadPods,
} from '../lib/drawer-actions';
import { isEditable, kindGroup, type KindGroup, type SelectedResource } from '../lib/selected-resource';
import { HeaderButton } from './header-button';
import { StatusTag } from './status-tag';

const groupIcons: Record<KindGroup, LucideIcon> = {
  node: Server,
  workload: Layers,
  config: KeyRound,
  access: ShieldCheck,
  networking: Network,
  pod: Box,
};

const SCALABLE = ['Deployment', 'ReplicaSet', 'StatefulSet'];
const RESTARTABLE = ['Deployment', 'StatefulSet', 'DaemonSet'];

function useNameCopy(name: string, toastText: string) {
  const { copied, copy } = useCopy(toastText);
  return { copied, copy: () => void copy(name) };
}

function KindActions({ resource, onEdit }: { resource: SelectedResource; onEdit: () => void }) {
  const r = resource;
  const store = useClusterStore.getState;
  const group = kindGroup(r.kind);
  const nameCopy = useNameCopy(r.name, group === 'node' ? `Node name copied: ${r.name}` : `Copied: ${r.name}`);
  const pod = { name: r.name, namespace: r.namespace };
  const refusal = useInspectorAccess(r);
  const copyButton =
    group === 'node' ? (
      <HeaderButton tooltip="Copy Node Name" onClick={nameCopy.copy}>
        <Copy className="h-4 w-4" />
      </HeaderButton>
    ) : group === 'pod' ? null : (
      <HeaderButton tooltip="Copy Resource Name" onClick={nameCopy.copy}>
        <Copy className="h-4 w-4" />
      </HeaderButton>
    );

  return (
    <>
      {group === 'pod' ? (
        <>
          <HeaderButton tooltip="View Real-Time Logs" onClick={() => store().openLogsModal(pod)}>
            <ScrollText className="h-4 w-4" />
          </HeaderButton>
          <HeaderButton
            tooltip="Interactive Exec Shell"
            denied={refusal('exec')}
            onClick={() => store().openExecModal(pod)}
          >
            <Terminal className="h-4 w-4" />
          </HeaderButton>
          <HeaderButton
            tooltip="Restart Pod"
            denied={refusal('restart')}
            onClick={() => store().openRestartConfirm(pod)}
          >
            <RotateCcw className="h-4 w-4" />
          </HeaderButton>
          <HeaderButton tooltip="Delete Pod" denied={refusal('delete')} onClick={() => store().openDeleteConfirm(pod)}>
            <Trash2 className="h-4 w-4" />
          </HeaderButton>
        </>
      ) : null}
      {r.kind === 'CronJob' ? (
        <>
          <HeaderButton tooltip="View Jobs" onClick={() => viewCronJobJobs(r)}>
            <ListTree className="h-4 w-4" />
          </HeaderButton>
          <HeaderButton
            tooltip="Trigger Now"
            label="Trigger CronJob Now"
            denied={refusal('trigger')}
            onClick={() => cronJobAction(r, 'trigger')}
          >
            <Zap className="h-4 w-4" />
          </HeaderButton>
          <HeaderButton
            tooltip={r.data.suspend ? 'Resume Schedule' : 'Suspend Schedule'}
            denied={refusal(r.data.suspend ? 'resume' : 'suspend')}
            onClick={() => cronJobAction(r, 'suspend-toggle')}
          >
            {r.data.suspend ? <Play className="h-4 w-4" /> : <Pause className="h-4 w-4" />}
          </HeaderButton>
        </>
      ) : null}
      {group === 'workload' && r.kind !== 'CronJob' ? (
        <HeaderButton tooltip="View Pods" onClick={() => viewWorkloadPods(r)}>
          <Box className="h-4 w-4" />
        </HeaderButton>
      ) : null}
      {SCALABLE.includes(r.kind) ? (
        <HeaderButton tooltip="Scale Replicas" denied={refusal('scale')} onClick={() => scaleWorkload(r)}>
          <Scaling className="h-4 w-4" />
        </HeaderButton>
      ) : null}
      {RESTARTABLE.includes(r.kind) ? (
        <HeaderButton tooltip="Restart Rollout" denied={refusal('restart')} onClick={() => restartWorkload(r)}>
          <RotateCcw className="h-4 w-4" />
        </HeaderButton>
      ) : null}
      {group === 'workload' ? (
        <HeaderButton tooltip="Delete Workload" denied={refusal('delete')} onClick={() => deleteWorkload(r)}>
          <Trash2 className="h-4 w-4" />
        </HeaderButton>
      ) : null}
      {copyButton}
      {isEditable(r) ? (
        <HeaderButton tooltip="Edit YAML" onClick={onEdit}>
          <SquarePen className="h-4 w-4" />
        </HeaderButton>
      ) : null}
    </>
  );
}

function SecondLine({ resource: r }: { resource: SelectedResource }) {
  const text = (value: unknown) => (typeof value === 'string' && value ? value : '');
  if (r.kind === 'Node') {
    const ip = text(r.data.internalIP);
    const arch = text(r.data.architecture);
    return (
      <>
        <span>{r.kind}</span>•<span>{`IP: ${ip || '-'}`}</span>
        {arch ? (
          <>
            •<span>{`Arch: ${arch}`}</span>
          </>
        ) : null}
      </>
    );
  }
  const node = kindGroup(r.kind) === 'pod' ? text(r.data.nodeName) : '';
  return (
    <>
      <span>{r.kind}</span>•<span>{`ns: ${r.namespace || 'Cluster Scope'}`}</span>
      {node ? (
        <>
          •<span>{`node: ${node}`}</span>
        </>
      ) : null}
    </>
  );
}

export function InspectorHeader({
  resource,
  onEdit,
  onClose,
}: {
  resource: SelectedResource;
  onEdit: () => void;
  onClose: () => void;
}) {
  const Icon = groupIcons[kindGroup(resource.kind)] ?? FileCode;
  const nameCopy = useNameCopy(resource.name, `Copied: ${resource.name}`);
  return (
    <div className="border-b border-border px-4 py-3">
      <div className="flex items-center gap-2">
        <Icon className="h-4 w-4 shrink-0 text-accent" />
        <Tooltip content={`Click to copy: ${resource.name}`} side="bottom">
          <button
            type="button"
            aria-label={`Copy resource name ${resource.name}`}
            onClick={nameCopy.copy}
            className="min-w-0 truncate text-left text-sm font-semibold text-foreground hover:text-accent"
          >
            {resource.name}
          </button>
        </Tooltip>
        <Tooltip content={nameCopy.copied ? 'Copied to clipboard' : 'Copy resource name'} side="bottom">
          <button
            type="button"
            aria-label="Copy resource name"
            onClick={nameCopy.copy}
            className="shrink-0 rounded p-1 text-muted hover:bg-surface-hover"
          >
            {nameCopy.copied ? <Check className="h-3.5 w-3.5 text-emerald-500" /> : <Copy className="h-3.5 w-3.5" />}
          </button>
        </Tooltip>
        <StatusTag status={resource.status} />
        <div className="flex-1" />
        <div className="flex shrink-0 items-center gap-0.5">
          <KindActions resource={resource} onEdit={onEdit} />
          <HeaderButton tooltip="Close drawer" label="Close drawer (Escape)" shortcut="Esc" onClick={onClose}>
            <X className="h-4 w-4" />
          </HeaderButton>
        </div>
      </div>
      <div className="mt-1 flex flex-wrap items-center gap-1.5 font-mono text-[11px] text-muted">
        <SecondLine resource={resource} />
      </div>
    </div>
  );
}
