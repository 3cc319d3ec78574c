#pragma once
// The configuration, storage and access methods: config maps, secrets,
// persistent volumes, storage classes, service accounts, RBAC objects and
// custom resources.

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "cluster/manager.hpp"
#include "ipc/handler.hpp"
#include "ipc/server.hpp"
#include "method_groups.hpp"

namespace lumavane::engine {

// The methods in the order they are registered.
std::span<const std::string_view> config_access_method_order();

// The handlers of each group; every name is one of config_access_method_order().
NamedHandlers config_map_methods(cluster::Manager& manager);
NamedHandlers secret_methods(cluster::Manager& manager);
NamedHandlers storage_methods(cluster::Manager& manager);
NamedHandlers access_methods(cluster::Manager& manager);
NamedHandlers crd_methods(cluster::Manager& manager);

// Every handler of the groups, in config_access_method_order(). Fails (names
// the method) when a group gives a name outside the order or gives one twice,
// or when a method of the order has no handler.
Result<NamedHandlers> config_access_handlers(cluster::Manager& manager);

// Registers config_access_handlers(); the manager must outlive the server's loop.
Status registerConfigAccessHandlers(ipc::Server& server, cluster::Manager& manager);

}  // namespace lumavane::engine
