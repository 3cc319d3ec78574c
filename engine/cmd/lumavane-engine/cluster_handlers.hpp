#pragma once
// The built-in cluster methods: the kubeconfig store's imports, detection,
// removal, endpoint repair and clearing. They run without a deadline (no
// cluster call but the import's reachability probe, which has its own).
// Then the connection diagnosis and the overview, each under its own
// deadline (cluster_status_handlers.hpp).

#include "cluster/manager.hpp"
#include "diagnostics/runner.hpp"
#include "ipc/server.hpp"

namespace lumavane::engine {

// Registers, in this order: "clusters.importKubeconfig",
// "clusters.detectSystemConfigs", "clusters.importDetected",
// "clusters.deleteContext", "clusters.updateEndpoint", "clusters.clearAll",
// "clusters.diagnose", "clusters.overview". All three must outlive the
// server's read loop.
void registerClusterHandlers(ipc::Server& server, cluster::Manager& manager, const diagnostics::Runner& runner);

}  // namespace lumavane::engine
