// The store's fields and actions for the network observability, port-forward
// and service-diagnostics screens.

import type {
  CiliumResourcesResult,
  DiagnoseServiceResult,
  HubbleFlow,
  NetworkObservabilityResult,
  PortForwardRequest,
  PortForwardSession,
} from '@/lib/engine-api';

export interface ServiceDiagnosticsTarget {
  namespace: string;
  serviceName: string;
  probePort?: number;
}

export interface NetworkFields {
  ciliumResources: CiliumResourcesResult | null;
  isCiliumLoading: boolean;
  hasLoadedCiliumOnce: boolean;
  networkObservability: NetworkObservabilityResult | null;
  isNetworkObservabilityLoading: boolean;
  hasLoadedNetworkObservabilityOnce: boolean;
  networkObservabilityError: string | null;
  hubbleFlows: HubbleFlow[];
  isHubbleFlowsLoading: boolean;
  hubbleFlowsError: string | null;
  portForwards: PortForwardSession[];
  isPortForwardsLoading: boolean;
  portForwardsError: string | null;
  diagnosticsTarget: ServiceDiagnosticsTarget | null;
  diagnosticsResult: DiagnoseServiceResult | null;
  isDiagnosticsLoading: boolean;
  diagnosticsError: string | null;
}

export type PortForwardStart = Omit<PortForwardRequest, 'contextName'> & { contextName?: string };

export interface NetworkActions {
  loadCiliumResources: (namespace?: string, contextName?: string) => Promise<void>;
  loadNetworkObservability: (contextName?: string) => Promise<void>;
  loadHubbleFlows: (number?: number) => Promise<void>;
  loadPortForwards: () => Promise<void>;
  startPortForward: (request: PortForwardStart) => Promise<PortForwardSession | null>;
  stopPortForward: (id: string) => Promise<void>;
  openServiceDiagnostics: (target: ServiceDiagnosticsTarget) => void;
  closeServiceDiagnostics: () => void;
  runServiceDiagnostics: (target?: ServiceDiagnosticsTarget) => Promise<void>;
}
