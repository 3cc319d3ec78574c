#pragma once
// The cluster manager as the kubeconfig watcher's source of paths and reloads.

#include <memory>

#include "kubewatch/kubeconfig_source.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::engine {

// The manager must outlive the watcher and its pending reload timer.
std::shared_ptr<kubewatch::KubeconfigSource> manager_kubeconfig_source(cluster::Manager& manager);

}  // namespace lumavane::engine
