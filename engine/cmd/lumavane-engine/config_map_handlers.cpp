/*
 * Binds the config map methods to the cluster functions that do the work. builtin_method wraps
 * each function with its rules: how params are decoded, the deadline, and the code and text of a
 * failure.
 */
#include <chrono>

#include "builtin_method.hpp"
#include "cluster/config/config_maps.hpp"
#include "config_access_handlers.hpp"

namespace lumavane::engine {

namespace config = cluster::config;
using namespace std::chrono_literals;

NamedHandlers config_map_methods(cluster::Manager& manager) {
  // Shared by the three methods that report a failure as a connection failure; the YAML method
  // uses the internal error code instead.
  const std::string failed(ipc::codes::connection_failed);
  NamedHandlers methods;
  // Lenient, so params that do not fit, such as "[]", still reach the context lookup.
  methods.emplace_back("configmaps.list", builtin_method<config::ConfigListParams, config::ListConfigMapsResult>(
                                              manager, {Decode::lenient, 10s, failed, "Failed to list ConfigMaps"},
                                              config::async_ListConfigMaps));
  methods.emplace_back("configmaps.yaml",
                       builtin_method<config::ConfigObjectParams, config::PodYamlResult>(
                           manager, {Decode::strict, 5s, ipc::codes::internal_error, "Failed to get ConfigMap YAML"},
                           config::async_GetConfigMapYaml));
  methods.emplace_back("configmaps.editData",
                       builtin_method<config::ConfigObjectParams, config::ConfigMapEditData>(
                           manager, {Decode::strict, 10s, failed, "Failed to load ConfigMap editor"},
                           config::async_GetConfigMapEditData));
  // Strict decoding refuses params that do not fit before the update is tried, so nothing is
  // written from a request that was only partly understood.
  methods.emplace_back(
      "configmaps.apply",
      builtin_method<config::ConfigMapUpdateParams, config::ConfigStorageUpdateResult>(
          manager, {Decode::strict, 15s, failed, "Failed to update ConfigMap"}, config::async_ApplyConfigMap));
  return methods;
}

}  // namespace lumavane::engine
