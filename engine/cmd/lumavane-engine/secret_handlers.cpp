/*
 * Builds the table that ties the secrets.* method names to the cluster::config functions that do
 * the work. builtin_method wraps each function with the shared manager and its own settings:
 * strict or lenient params, a duration, an error code and a failure text. The functions are passed
 * by name here, not called, and the finished table goes to the caller by value.
 */
#include <chrono>

#include "builtin_method.hpp"
#include "cluster/config/secrets.hpp"
#include "config_access_handlers.hpp"

namespace lumavane::engine {

namespace config = cluster::config;
using namespace std::chrono_literals;

NamedHandlers secret_methods(cluster::Manager& manager) {
  const std::string failed(ipc::codes::connection_failed);
  NamedHandlers methods;
  methods.emplace_back("secrets.list", builtin_method<config::ConfigListParams, config::ListSecretsResult>(
                                           manager, {Decode::lenient, 10s, failed, "Failed to list Secrets"},
                                           config::async_ListSecrets));
  // The YAML read reports internal_error and has 5s, while the other three methods report
  // connection_failed and have 10s or 15s.
  methods.emplace_back("secrets.yaml",
                       builtin_method<config::ConfigObjectParams, config::PodYamlResult>(
                           manager, {Decode::strict, 5s, ipc::codes::internal_error, "Failed to get Secret YAML"},
                           config::async_GetSecretYaml));
  // The only method that answers with secret values, to its caller alone.
  methods.emplace_back("secrets.reveal", builtin_method<config::ConfigObjectParams, config::SecretEditData>(
                                             manager, {Decode::strict, 10s, failed, "Failed to reveal Secret editor"},
                                             config::async_GetSecretEditData));
  methods.emplace_back("secrets.apply", builtin_method<config::SecretUpdateParams, config::ConfigStorageUpdateResult>(
                                            manager, {Decode::strict, 15s, failed, "Failed to update Secret"},
                                            config::async_ApplySecret));
  return methods;
}

}  // namespace lumavane::engine
