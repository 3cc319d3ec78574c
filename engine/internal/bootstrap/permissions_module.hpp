#pragma once
// Wiring of the permissions module: one adapter over the cluster manager as
// its snapshot reader, reviewer and identity reader, its service and its
// three methods.

#include "errors/result.hpp"
#include "ipc/server.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::bootstrap {

// Without a manager nothing is registered and no error is returned.
Status RegisterPermissionsModule(ipc::Server& server, cluster::Manager* manager);

}  // namespace lumavane::bootstrap
