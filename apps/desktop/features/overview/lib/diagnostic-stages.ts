import type { DiagnosticResult } from '@/lib/engine-api';
import { accessLevelOf, accessTexts, type AccessLevel } from '@/stores/cluster/access-level';

export type StageName = 'network' | 'authentication' | 'tls' | 'rbac';

export interface StageRow {
  name: StageName;
  title: string;
  detail: string;
  latency: string | null;
  chip: { text: string; tone: 'emerald' | 'rose' | 'sky' | 'amber' } | null;
  passed: boolean;
  failTone: 'rose' | 'amber';
  message: string;
}

const accessChips: Record<AccessLevel, NonNullable<StageRow['chip']>> = {
  'cluster-admin': { text: accessTexts['cluster-admin'].label, tone: 'sky' },
  'cluster-wide': { text: accessTexts['cluster-wide'].label, tone: 'emerald' },
  'namespace-scoped': { text: accessTexts['namespace-scoped'].label, tone: 'amber' },
  unverified: { text: accessTexts.unverified.label, tone: 'amber' },
};

// The four stages as the drawer draws them; a stage the engine did not reach
// (it stops at the first failure) counts as not passed.
export function stageRows(diagnosis: DiagnosticResult | null): StageRow[] {
  const stage = (name: StageName) => diagnosis?.stages?.[name];
  const passed = (name: StageName) => stage(name)?.passed === true;
  const message = (name: StageName, fallback: string) =>
    stage(name)?.message || (passed(name) ? fallback : 'Not verified.');
  const latencyChip = (name: StageName) => {
    const ms = stage(name)?.latencyMs;
    return typeof ms === 'number' && ms > 0 ? `${ms}ms` : null;
  };
  const host = stage('network')?.details?.host;
  return [
    {
      name: 'network',
      title: '1. Network & TCP Handshake',
      detail: `Target Socket: ${typeof host === 'string' && host ? host : 'Host IP:6443'}`,
      latency: latencyChip('network') ?? '-',
      chip: null,
      passed: passed('network'),
      failTone: 'rose',
      message: message('network', 'TCP socket handshake verified.'),
    },
    {
      name: 'authentication',
      title: '2. Authentication & Credentials',
      detail: 'Credential Source: Kubeconfig Active Context',
      latency: null,
      chip: passed('authentication') ? { text: 'Authorized', tone: 'emerald' } : { text: 'Failed', tone: 'rose' },
      passed: passed('authentication'),
      failTone: 'rose',
      message: message('authentication', 'Credentials parsed and validated.'),
    },
    {
      name: 'tls',
      title: '3. TLS Certificate Authority & Version',
      detail: 'Handshake: HTTPS GET /version via Custom CA',
      latency: latencyChip('tls'),
      chip: passed('tls') ? { text: 'Verified', tone: 'emerald' } : { text: 'Untrusted', tone: 'rose' },
      passed: passed('tls'),
      failTone: 'rose',
      message: message('tls', 'TLS trust validated.'),
    },
    {
      name: 'rbac',
      title: '4. RBAC Pre-Flight Verification',
      detail: 'Probe: SelfSubjectAccessReview (* on */*, then list namespaces)',
      latency: latencyChip('rbac'),
      chip: accessChips[accessLevelOf(stage('rbac'))],
      passed: passed('rbac'),
      failTone: 'amber',
      message: message('rbac', 'Access rights confirmed.'),
    },
  ];
}
