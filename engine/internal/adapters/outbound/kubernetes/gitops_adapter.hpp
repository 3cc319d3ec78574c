#pragma once
// The GitOps scan's live reader over the cluster manager: resolves each
// manifest's kind once per scan, then reads the objects with a few requests
// in flight at once. A collection that holds several of the manifests is
// listed once instead of read object by object, so a folder of thousands of
// manifests stays within the context client's request rate and the scan's
// deadline; a list the identity may not make falls back to single reads.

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
};

class GitOpsAdapter : public application::gitops::LiveReader {
 public:
  explicit GitOpsAdapter(cluster::Manager* manager, LiveReadLimits limits = {}) : manager_(manager), limits_(limits) {}

  boost::asio::awaitable<Result<std::string>> async_CurrentContext(CallContext ctx) override;
  boost::asio::awaitable<std::vector<application::gitops::LiveRead>> async_Read(
      CallContext ctx, std::string contextName, std::vector<domain::gitops::Ref> refs) override;

 private:
  cluster::Manager* manager_;  // borrowed; lives until the engine exits
  LiveReadLimits limits_;
};

std::shared_ptr<GitOpsAdapter> NewGitOpsAdapter(cluster::Manager* manager, LiveReadLimits limits = {});

namespace gitops_rules {

// The live resource of a read object: a copy without metadata.managedFields
// and status.
domain::gitops::LiveResource liveResource(boost::json::object object, std::string resource, std::string ns);

}  // namespace gitops_rules

}  // namespace lumavane::kubernetes
