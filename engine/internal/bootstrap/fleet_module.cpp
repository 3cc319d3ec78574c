/*
 * Connects the fleet handlers to the cluster manager through one adapter and a service, and
 * registers them only if that service validates.
 */
#include "bootstrap/fleet_module.hpp"

#include "adapters/inbound/rpc/fleet/handlers.hpp"
#include "adapters/outbound/kubernetes/fleet_adapter.hpp"
#include "application/fleet/service.hpp"

namespace lumavane::bootstrap {

namespace af = application::fleet;

Status RegisterFleetModule(ipc::Server& server, cluster::Manager* manager) {
  if (manager == nullptr) return {};
  auto adapter = kubernetes::NewFleetAdapter(*manager);
  // One adapter fills both roles, the context list and the overview reader.
  auto service = af::New(adapter, adapter);
  if (auto valid = af::Validate(service); !valid) return valid;
  rpc::fleet::RegisterHandlers(server, std::move(service));
  return {};
}

}  // namespace lumavane::bootstrap
