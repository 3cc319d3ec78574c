#pragma once
// The fleet module's context list and overview reader over the cluster
// manager; the overview is the manager's own, cache and shared reads
// included.

#include "application/fleet/ports.hpp"

namespace lumavane::cluster {
class Manager;
namespace summary {
struct ClusterOverviewResult;
}
}  // namespace lumavane::cluster

namespace lumavane::kubernetes {

class FleetAdapter : public application::fleet::ContextRepository, public application::fleet::OverviewReader {
 public:
  explicit FleetAdapter(cluster::Manager& manager) : manager_(&manager) {}

  // User and namespace are left empty.
  boost::asio::awaitable<Result<std::vector<shared::ClusterContext>>> async_ListContexts(CallContext ctx) override;
  boost::asio::awaitable<Result<std::optional<domain::fleet::Overview>>> async_ReadOverview(
      CallContext ctx, std::string contextName) override;
  // Any failure to read it (refused, missing, unreachable) is an error.
  boost::asio::awaitable<Result<std::string>> async_ReadClusterUID(CallContext ctx, std::string contextName) override;

 private:
  cluster::Manager* manager_;  // borrowed; lives until the engine exits
};

std::shared_ptr<FleetAdapter> NewFleetAdapter(cluster::Manager& manager);

// The fleet's figures of one cluster overview: the degraded count of each
// workload kind, and the warning event count (or, when it is 0, the number
// of warning events listed).
domain::fleet::Overview FleetOverviewOf(const cluster::summary::ClusterOverviewResult& overview);

}  // namespace lumavane::kubernetes
