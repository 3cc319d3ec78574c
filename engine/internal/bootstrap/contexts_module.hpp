#pragma once
// Wiring of the contexts module: its repository over the cluster manager,
// its service, and a switch observer that moves the resource watcher to the
// context a successful switch made current.

#include "cluster/resource_watcher_slot.hpp"
#include "errors/result.hpp"
#include "ipc/server.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::bootstrap {

// Without a manager nothing is registered and no error is returned.
Status RegisterContextsModule(ipc::Server& server, cluster::Manager* manager, cluster::ResourceWatcherGetter watcher);

}  // namespace lumavane::bootstrap
