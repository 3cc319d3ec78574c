/*
 * Builds the service on an adapter over the cluster manager and attaches its handlers to the
 * server, which happens only after the service has passed validation.
 */
#include "bootstrap/diagnosis_module.hpp"

#include "adapters/inbound/rpc/diagnosis/handlers.hpp"
#include "adapters/outbound/kubernetes/pod_diagnosis_adapter.hpp"
#include "application/diagnosis/service.hpp"

namespace lumavane::bootstrap {

namespace ad = application::diagnosis;

Status RegisterDiagnosisModule(ipc::Server& server, cluster::Manager* manager) {
  if (manager == nullptr) return {};
  auto service = ad::New(kubernetes::NewPodDiagnosisAdapter(*manager));
  // Must precede the registration, which moves the service away.
  if (auto valid = ad::Validate(service); !valid) return valid;
  rpc::diagnosis::RegisterHandlers(server, std::move(service));
  return {};
}

}  // namespace lumavane::bootstrap
