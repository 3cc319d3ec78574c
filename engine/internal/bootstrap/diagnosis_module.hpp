#pragma once
// Wiring of the pod diagnosis module: its evidence collector over the cluster
// manager, its service and "pods.diagnose".

#include "errors/result.hpp"
#include "ipc/server.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::bootstrap {

// Without a manager nothing is registered and no error is returned.
Status RegisterDiagnosisModule(ipc::Server& server, cluster::Manager* manager);

}  // namespace lumavane::bootstrap
