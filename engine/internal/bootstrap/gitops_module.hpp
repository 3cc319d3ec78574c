#pragma once
// Wiring of the GitOps drift module: the file-system manifest source, the
// live reader over the cluster manager, the scan service and "gitops.scan".

#include "errors/result.hpp"
#include "ipc/server.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::bootstrap {

// Without a manager nothing is registered and no error is returned.
Status RegisterGitOpsModule(ipc::Server& server, cluster::Manager* manager);

}  // namespace lumavane::bootstrap
