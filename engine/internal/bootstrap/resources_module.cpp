/*
 * Builds the resources service over a cluster-backed repository and registers its RPC methods, but
 * only once the service has passed validation; a failed check is returned with the server
 * untouched.
 */
#include "bootstrap/resources_module.hpp"

#include "adapters/inbound/rpc/resources/handlers.hpp"
#include "adapters/outbound/kubernetes/resources_adapter.hpp"
#include "application/resources/service.hpp"

namespace lumavane::bootstrap {

namespace ar = application::resources;

Status RegisterResourcesModule(ipc::Server& server, cluster::Manager* manager) {
  if (manager == nullptr) return {};
  auto service = ar::New(kubernetes::NewResourcesAdapter(*manager));
  if (auto valid = ar::Validate(service); !valid) return valid;
  rpc::resources::RegisterHandlers(server, std::move(service));
  return {};
}

}  // namespace lumavane::bootstrap
