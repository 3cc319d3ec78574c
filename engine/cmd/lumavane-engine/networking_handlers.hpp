#pragma once
// The networking methods: services, endpoints, ingresses, Gateway API
// resources, network policies, the networking counts, network observability,
// the service diagnosis and the Cilium resources.

#include <span>
#include <string_view>

#include "cluster/manager.hpp"
#include "config_access_handlers.hpp"
#include "errors/result.hpp"
#include "ipc/server.hpp"

namespace lumavane::engine {

// The methods in the order they are registered.
std::span<const std::string_view> networking_method_order();

// The handlers of each group; every name is one of networking_method_order().
NamedHandlers service_methods(cluster::Manager& manager);
NamedHandlers gateway_methods(cluster::Manager& manager);
NamedHandlers network_policy_methods(cluster::Manager& manager);
NamedHandlers networking_count_methods(cluster::Manager& manager);
NamedHandlers connectivity_methods(cluster::Manager& manager);
NamedHandlers cilium_methods(cluster::Manager& manager);
// "portforwards.start", "portforwards.list", "portforwards.stop" (port_forward_handlers.cpp).
NamedHandlers port_forward_methods(cluster::Manager& manager);
// "cilium.hubbleFlows" (hubble_handlers.cpp).
NamedHandlers hubble_methods(cluster::Manager& manager);

// Every handler of the groups, in networking_method_order(). Fails (names
// the method) when a group gives a name outside the order or gives one twice,
// or when a method of the order has no handler.
Result<NamedHandlers> networking_handlers(cluster::Manager& manager);

// Registers networking_handlers(); the manager must outlive the server's loop.
Status registerNetworkingHandlers(ipc::Server& server, cluster::Manager& manager);

}  // namespace lumavane::engine
