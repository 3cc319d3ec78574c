#include "config_access_handlers.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace lumavane::engine {

namespace {

constexpr std::array<std::string_view, 19> kOrder = {
    "configmaps.list",
    "configmaps.yaml",
    "secrets.list",
    "secrets.yaml",
    "persistentvolumes.list",
    "persistentvolumes.yaml",
    "storageclasses.list",
    "storageclasses.yaml",
    "configmaps.editData",
    "configmaps.apply",
    "secrets.reveal",
    "secrets.apply",
    "serviceaccounts.list",
    "serviceaccounts.yaml",
    "rbac.list",
    "rbac.yaml",
    "crds.list",
    "crds.yaml",
    "crds.instances",
};

}  // namespace

std::span<const std::string_view> config_access_method_order() { return kOrder; }

Result<NamedHandlers> config_access_handlers(cluster::Manager& manager) {
  std::map<std::string_view, ipc::HandlerFunc> by_name;
  for (auto group : {config_map_methods, secret_methods, storage_methods, access_methods, crd_methods}) {
    for (auto& [name, handler] : group(manager)) {
      if (std::find(kOrder.begin(), kOrder.end(), name) == kOrder.end()) {
        return Error("method " + std::string(name) + " is not in the registration order");
      }
      if (!by_name.emplace(name, std::move(handler)).second) {
        return Error("method " + std::string(name) + " has two handlers");
      }
    }
  }
  NamedHandlers ordered;
  ordered.reserve(kOrder.size());
  for (auto name : kOrder) {
    auto it = by_name.find(name);
    if (it == by_name.end()) return Error("method " + std::string(name) + " has no handler");
    ordered.emplace_back(name, std::move(it->second));
  }
  return ordered;
}

Status registerConfigAccessHandlers(ipc::Server& server, cluster::Manager& manager) {
  auto handlers = config_access_handlers(manager);
  if (!handlers) return std::move(handlers).error();
  for (auto& [name, handler] : *handlers) server.Register(std::string(name), std::move(handler));
  return {};
}

}  // namespace lumavane::engine
