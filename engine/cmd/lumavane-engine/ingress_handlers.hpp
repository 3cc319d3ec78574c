#pragma once
// The Ingress methods: list, apply, delete and the YAML view.

#include "cluster/manager.hpp"
#include "config_access_handlers.hpp"

namespace lumavane::engine {

// "ingresses.list", "ingresses.apply", "ingresses.delete", "ingresses.yaml".
NamedHandlers ingress_methods(cluster::Manager& manager);

}  // namespace lumavane::engine
