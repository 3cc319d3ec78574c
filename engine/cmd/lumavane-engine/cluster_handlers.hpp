#pragma once
// The built-in cluster methods: the kubeconfig store's imports, detection,
// removal, endpoint repair and clearing. They run without a deadline (no
// cluster call but the import's reachability probe, which has its own).

#include "cluster/manager.hpp"
#include "ipc/server.hpp"

namespace lumavane::engine {

// Registers, in this order: "clusters.importKubeconfig",
// "clusters.detectSystemConfigs", "clusters.importDetected",
// "clusters.deleteContext", "clusters.updateEndpoint", "clusters.clearAll".
// Both must outlive the server's read loop.
void registerClusterHandlers(ipc::Server& server, cluster::Manager& manager);

}  // namespace lumavane::engine
