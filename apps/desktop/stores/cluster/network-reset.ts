// The network fields' values at start, with no usable cluster and at the
// start of a context switch.

import type { NetworkFields } from './network-state';

const idle = (): Omit<NetworkFields, 'ciliumResources' | 'isCiliumLoading' | 'hasLoadedCiliumOnce'> => ({
  networkObservability: null,
  isNetworkObservabilityLoading: false,
  hasLoadedNetworkObservabilityOnce: false,
  networkObservabilityError: null,
  hubbleFlows: [],
  isHubbleFlowsLoading: false,
  hubbleFlowsError: null,
  portForwards: [],
  isPortForwardsLoading: false,
  portForwardsError: null,
  diagnosticsTarget: null,
  diagnosticsResult: null,
  isDiagnosticsLoading: false,
  diagnosticsError: null,
});

// The Cilium resources load with the first networking screen.
export const initialNetworkState = (): NetworkFields => ({
  ...idle(),
  ciliumResources: null,
  isCiliumLoading: true,
  hasLoadedCiliumOnce: false,
});

export const emptyNetworkState = (): NetworkFields => ({
  ...idle(),
  ciliumResources: null,
  isCiliumLoading: false,
  hasLoadedCiliumOnce: true,
});

export const switchNetworkState = initialNetworkState;

export const clearedNetworkState = (): NetworkFields => ({
  ...idle(),
  ciliumResources: null,
  isCiliumLoading: false,
  hasLoadedCiliumOnce: false,
});
