/*
 * Keeps one pod watch and one event watch running for the active context. SwitchContext() cancels
 * the previous pair through its shared call context before it spawns the next, and Stop() only
 * cancels; neither waits for the tasks to end.
 */
#include "cluster/resource_watcher/resource_watcher.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "cluster/resource_watcher/watch_tasks.hpp"

namespace lumavane::cluster {

namespace asio = boost::asio;

// Shared with the detached tasks, which may still be running after the watcher is destroyed.
ResourceWatcher::ResourceWatcher(WatchTaskDeps deps) : deps_(std::make_shared<const WatchTaskDeps>(std::move(deps))) {}

ResourceWatcher::~ResourceWatcher() { Stop(); }

void ResourceWatcher::SwitchContext(const CallContext& /*ctx*/, const std::string& name) {
  // Held for the whole switch, so two concurrent switches cannot both leave a pair of watches
  // running.
  std::lock_guard lock(mu_);
  if (cancelFn_) {
    cancelFn_->cancel();
    cancelFn_.reset();
  }
  activeCtx_ = name;
  // An empty name stops watching without starting anything new.
  if (name.empty()) return;
  deps_->source->invalidate_overview(name);
  // From the background, not from the caller: the watches outlive the request.
  auto watchCtx = CallContext::background();
  cancelFn_ = watchCtx;
  // Each task on a strand of its own: reads are raced against the watch
  // context, which needs a serial executor.
  asio::co_spawn(asio::make_strand(deps_->executor), runPodWatch(deps_, watchCtx, name), asio::detached);
  asio::co_spawn(asio::make_strand(deps_->executor), runEventWatch(deps_, watchCtx, name), asio::detached);
}

// Leaves `activeCtx_` as it was, so active_context() still names the last context. Repeated calls
// do nothing more.
void ResourceWatcher::Stop() {
  std::lock_guard lock(mu_);
  if (cancelFn_) {
    cancelFn_->cancel();
    cancelFn_.reset();
  }
}

std::string ResourceWatcher::active_context() const {
  std::lock_guard lock(mu_);
  return activeCtx_;
}

std::shared_ptr<ResourceWatcher> NewResourceWatcher(Manager& mgr, asio::any_io_executor executor,
                                                    PodChangeCallback onPod, WarningEventCallback onEvent,
                                                    OverviewChangeCallback onOverview) {
  return std::make_shared<ResourceWatcher>(WatchTaskDeps{std::move(executor), manager_watch_source(mgr),
                                                         std::move(onPod), std::move(onEvent), std::move(onOverview)});
}

}  // namespace lumavane::cluster
