/*
 * Joins the five handler groups into one list, arranged by a fixed table of names, and registers
 * that list with the server. The table is the single source of the order, so a method added to a
 * group needs its name here too.
 */
#include "config_access_handlers.hpp"

#include <array>
#include <string>

namespace lumavane::engine {

namespace {

// The size is part of the type: a twentieth name does not compile until 19 is raised, and a size
// too large would leave empty names at the end.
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
  return handlers_in_order(kOrder, {config_map_methods, secret_methods, storage_methods, access_methods, crd_methods},
                           manager);
}

Status registerConfigAccessHandlers(ipc::Server& server, cluster::Manager& manager) {
  return register_in_order(server, config_access_handlers(manager));
}

}  // namespace lumavane::engine
