#pragma once
// Wiring of the fleet module: its context list and overview reader over the
// cluster manager, its service and "clusters.fleetOverview".

#include "errors/result.hpp"
#include "ipc/server.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::bootstrap {

// Without a manager nothing is registered and no error is returned.
Status RegisterFleetModule(ipc::Server& server, cluster::Manager* manager);

}  // namespace lumavane::bootstrap
