// The records of the diagnosis, network observability and port-forward
// methods, as the interface reads them.

import type { UnreadPart } from './wire-types';

export interface DiagnosisFix {
  id: string;
  title: string;
  description: string;
  severity: string;
}

export interface DiagnosisEvidence {
  id: string;
  label: string;
  status: string;
  summary: string;
  details?: string[] | null;
}

export interface DiagnosisProbe {
  kind: string;
  configured?: boolean;
  status: string;
  handler?: string;
  message?: string;
}

export interface DiagnosisResources {
  cpu?: string;
  memory?: string;
}

export interface DiagnosisContainer {
  name: string;
  image: string;
  ready: boolean;
  restartCount: number;
  state: string;
  stateReason?: string;
  stateMessage?: string;
  exitCode?: number;
  requests?: DiagnosisResources;
  limits?: DiagnosisResources;
  metricsAvailable?: boolean;
  cpuUsageMillicores?: number;
  memoryUsageBytes?: number;
  probes?: DiagnosisProbe[] | null;
  logExcerpt?: string;
  logSource?: string;
  logError?: string;
}

export interface DiagnosisEvent {
  type: string;
  reason: string;
  message: string;
  count: number;
  lastTimestamp: string;
}

export interface DiagnosisCommand {
  label: string;
  command: string;
}

export interface DiagnosisCondition {
  type: string;
  status: string;
  reason?: string;
  message?: string;
  lastTransitionTime?: string;
}

export interface PodDiagnosis {
  contextName: string;
  namespace: string;
  podName: string;
  generatedAt: string;
  severity: string;
  issueType: string;
  healthy: boolean;
  title: string;
  summary: string;
  rootCause: string;
  ownerKind?: string;
  ownerName?: string;
  nodeName?: string;
  conditions?: DiagnosisCondition[] | null;
  containers?: DiagnosisContainer[] | null;
  events?: DiagnosisEvent[] | null;
  evidence?: DiagnosisEvidence[] | null;
  suggestedCommands?: DiagnosisCommand[] | null;
  suggestedFixes?: DiagnosisFix[] | null;
}

export interface ServiceCheck {
  id: string;
  label: string;
  status: string;
  message: string;
  details?: string[] | null;
}

export interface DiagnoseServiceResult {
  // The Service's summary row.
  service: { name: string; namespace?: string; [member: string]: unknown };
  dnsName: string;
  checks: ServiceCheck[] | null;
  summary: string;
  generatedAt: string;
}

export interface CNIInfo {
  provider: string;
  displayName: string;
  version?: string;
  detected: boolean;
  detectionSource?: string;
  capabilities?: string[] | null;
}

export interface NetworkObservabilityResult {
  cni: CNIInfo | null;
  nodeCount: number;
  readyNodeCount: number;
  podCount: number;
  runningPodCount: number;
  serviceCount: number;
  networkPolicyCount: number;
  endpointSliceCount: number;
  podCidrs?: string[] | null;
  ipFamilies?: string[] | null;
  // Counts whose list failed: "nodes", "pods", "services", "networkPolicies", "endpointSlices".
  unread?: UnreadPart[];
}

export interface CiliumPolicySummary {
  name: string;
  namespace: string;
  endpointSelector: string;
  ingressRules: number;
  egressRules: number;
  status: string;
  age: string;
}

export interface CiliumEndpointSummary {
  name: string;
  namespace: string;
  podName: string;
  identityId?: number;
  state: string;
  ipv4?: string;
  ipv6?: string;
  ingressPolicy: string;
  egressPolicy: string;
  age: string;
}

export interface CiliumStatus {
  installed: boolean;
  version?: string;
  hubbleAvailable: boolean;
  message?: string;
}

export interface CiliumResourcesResult {
  policies: CiliumPolicySummary[] | null;
  endpoints: CiliumEndpointSummary[] | null;
  status: CiliumStatus;
}

export interface HubbleFlow {
  time?: string;
  verdict?: string;
  sourceNamespace?: string;
  sourcePod?: string;
  sourceIp?: string;
  destinationNamespace?: string;
  destinationPod?: string;
  destinationIp?: string;
  protocol?: string;
  // The engine writes the ports as texts.
  sourcePort?: string | number;
  destinationPort?: string | number;
  nodeName?: string;
  summary?: string;
  dropReason?: string;
  rawJson?: string;
}

export interface HubbleFlowsResult {
  flows: HubbleFlow[] | null;
}

export interface PortForwardSession {
  id: string;
  contextName: string;
  namespace: string;
  targetKind: string;
  targetName: string;
  targetPod: string;
  remotePort: number;
  localPort: number;
  address: string;
  status: string;
  startedAt: string;
  activeConnections: number;
  totalConnections: number;
  bytesSent: number;
  bytesReceived: number;
  lastError?: string;
}

export interface PortForwardRequest {
  contextName: string;
  namespace: string;
  targetKind: string;
  targetName: string;
  remotePort: number;
  localPort: number;
  address?: string;
}
