#pragma once
// Wiring of the generic resources module: its repository over the cluster
// manager, its service and its four methods.

#include "errors/result.hpp"
#include "ipc/server.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::bootstrap {

// Without a manager nothing is registered and no error is returned.
Status RegisterResourcesModule(ipc::Server& server, cluster::Manager* manager);

}  // namespace lumavane::bootstrap
