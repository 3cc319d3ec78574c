/*
 * Builds the permissions service over the cluster manager and hands it to the RPC handlers. A
 * service that fails validation is returned as an error before any method is registered.
 */
#include "bootstrap/permissions_module.hpp"

#include "adapters/inbound/rpc/permissions/handlers.hpp"
#include "adapters/outbound/kubernetes/permissions_adapter.hpp"
#include "application/permissions/service.hpp"

namespace lumavane::bootstrap {

namespace ap = application::permissions;

Status RegisterPermissionsModule(ipc::Server& server, cluster::Manager* manager) {
  if (manager == nullptr) return {};
  auto adapter = kubernetes::NewPermissionsAdapter(*manager);
  auto service = ap::New(adapter, adapter, adapter);
  if (auto valid = ap::Validate(service); !valid) return valid;
  // Validation has to come first, since the service is moved away here.
  rpc::permissions::RegisterHandlers(server, std::move(service));
  return {};
}

}  // namespace lumavane::bootstrap
