/*
 * Adapts Manager to the WatchSource interface, so the watch tasks get their clients, pod reads and
 * shared trackers without depending on Manager itself.
 */
#include "cluster/manager.hpp"
#include "cluster/resource_watcher/watch_source.hpp"

namespace lumavane::cluster {

namespace {

class ManagerWatchSource final : public WatchSource {
 public:
  // Keeps a plain reference, so the manager must outlive this source and whoever shares it.
  explicit ManagerWatchSource(Manager& manager) : manager_(manager) {}

  Result<std::shared_ptr<kube::Client>> stream_client(const std::string& context) override {
    return manager_.GetWatcherClientForContext(context);
  }
  void invalidate_overview(const std::string& context) override { manager_.InvalidateOverviewCache(context); }
  watcher::PodVersions& pod_versions() override { return manager_.pod_versions(); }
  watcher::Reachability* reachability() override { return &manager_.reachability(); }
  boost::asio::awaitable<std::optional<Result<PodsReadPtr>>> async_all_pods(std::string context,
                                                                            CallContext ctx) override {
    auto all = co_await manager_.async_all_pods(std::move(ctx), std::move(context), AllPodReads::Reader::pod_watch);
    // The optional is filled even when the read failed; the error travels in the inner Result.
    co_return std::optional<Result<PodsReadPtr>>(std::move(all));
  }

 private:
  Manager& manager_;
};

}  // namespace

std::shared_ptr<WatchSource> manager_watch_source(Manager& manager) {
  return std::make_shared<ManagerWatchSource>(manager);
}

}  // namespace lumavane::cluster
