#pragma once
// The stream server's cluster access over the engine's cluster manager.

#include <memory>

#include "cluster/manager.hpp"
#include "stream/cluster_access.hpp"

namespace lumavane::stream {

// `manager` must outlive the stream server.
std::shared_ptr<ClusterAccess> manager_cluster_access(cluster::Manager& manager);

}  // namespace lumavane::stream
