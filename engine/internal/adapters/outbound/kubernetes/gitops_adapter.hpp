#pragma once
// The GitOps scan's live reader over the cluster manager: resolves each
// manifest's kind once per scan, then reads the objects with a few requests
// in flight at once. A collection that holds several of the manifests is
// listed once instead of read object by object, so a folder of thousands of
// manifests stays within the context client's request rate and the scan's
// deadline; a list the identity may not make falls back to single reads.
// Lists leave out managed fields, so a listed object that kubectl did not
// apply client-side (no last-applied annotation) is read again by itself.
//
// Its dry runs apply a manifest the way kubectl diff would: server-side for
// the object's applier, or as the client-side patch, strategic where the
// kind's OpenAPI document says the server takes one (read once per scan and
// group version), a JSON merge patch otherwise. The client-side patch holds
// only for the resource version read; when the object changed in between,
// it is read again and tried again.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "application/gitops/ports.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::kubernetes {

struct LiveReadLimits {
  // Requests of one scan in flight at once.
  std::size_t parallel_reads = 8;
  // A collection holding at least this many of the manifests is listed.
  std::size_t list_from = 3;
  // Each dry run's deadline (and that of each OpenAPI document it needs),
  // within the call's.
  std::chrono::milliseconds dry_run_timeout{10000};
};

class GitOpsAdapter : public application::gitops::LiveReader {
 public:
  explicit GitOpsAdapter(cluster::Manager* manager, LiveReadLimits limits = {}) : manager_(manager), limits_(limits) {}

  boost::asio::awaitable<Result<std::string>> async_CurrentContext(CallContext ctx) override;
  Status CheckContext(const std::string& contextName) override;
  boost::asio::awaitable<std::vector<application::gitops::LiveRead>> async_Read(
      CallContext ctx, std::string contextName, std::vector<domain::gitops::Ref> refs) override;
  boost::asio::awaitable<std::vector<application::gitops::DryRunOutcome>> async_DryRun(
      CallContext ctx, std::string contextName, std::vector<application::gitops::DryRunRequest> requests) override;

 private:
  cluster::Manager* manager_;  // borrowed; lives until the engine exits
  LiveReadLimits limits_;
};

std::shared_ptr<GitOpsAdapter> NewGitOpsAdapter(cluster::Manager* manager, LiveReadLimits limits = {});

namespace gitops_rules {

// The live resource of a read object: the object without status, its
// metadata.managedFields taken out into ManagedFields.
domain::gitops::LiveResource liveResource(boost::json::object object, std::string resource, std::string ns);

// The field manager of kubectl's client-side apply.
inline constexpr const char* kClientSideApplier = "kubectl-client-side-apply";

}  // namespace gitops_rules

}  // namespace lumavane::kubernetes
