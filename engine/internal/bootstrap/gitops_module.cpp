/*
 * Joins a manifest source on the file system and a Kubernetes adapter in one service, then
 * registers its handlers once the service validates.
 */
#include "bootstrap/gitops_module.hpp"

#include "adapters/inbound/rpc/gitops/handlers.hpp"
#include "adapters/outbound/filesystem/manifest_source.hpp"
#include "adapters/outbound/kubernetes/gitops_adapter.hpp"
#include "application/gitops/service.hpp"

namespace lumavane::bootstrap {

namespace ag = application::gitops;

Status RegisterGitOpsModule(ipc::Server& server, cluster::Manager* manager) {
  // No manager counts as success, with the methods simply left out.
  if (manager == nullptr) return {};
  auto service = ag::New(filesystem::NewManifestSource(), kubernetes::NewGitOpsAdapter(manager));
  if (auto valid = ag::Validate(service); !valid) return valid;
  rpc::gitops::RegisterHandlers(server, std::move(service));
  return {};
}

}  // namespace lumavane::bootstrap
