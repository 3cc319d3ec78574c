#pragma once
// Keeps two live watches open on one context: pods and events of every
// namespace. Each pod change goes to onPod, each warning event to onEvent,
// and 400 ms after the last pod change of a burst (at least every 2 s while
// the changes go on) the context's cached overviews are dropped and
// onOverview is called. Absent callbacks are
// skipped; the callbacks are called from several tasks at once.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "calls/call_context.hpp"
#include "cluster/resource_watcher/watch_events.hpp"
#include "cluster/resource_watcher/watch_source.hpp"
#include "cluster/resource_watcher_slot.hpp"

namespace lumavane::cluster {

using PodChangeCallback = std::function<void(const PodChangeEvent&)>;
using WarningEventCallback = std::function<void(const summary::PodEventItem&)>;
using OverviewChangeCallback = std::function<void(const std::string& context)>;

// What the watch tasks share; fixed once the watcher is made.
struct WatchTaskDeps {
  boost::asio::any_io_executor executor;
  std::shared_ptr<WatchSource> source;
  PodChangeCallback onPod;
  WarningEventCallback onEvent;
  OverviewChangeCallback onOverview;
};

class ResourceWatcher final : public ContextFollower {
 public:
  explicit ResourceWatcher(WatchTaskDeps deps);
  ~ResourceWatcher() override;

  // Stops the current watches; for a non-empty name drops that context's
  // cached overviews and starts both watches on it, under a watch context of
  // the watcher's own (`ctx` only carries the caller's request). Switching
  // to the watched context restarts both watches.
  void SwitchContext(const CallContext& ctx, const std::string& name) override;
  // Stops the current watches.
  void Stop();

  // The context the watches were last switched to.
  std::string active_context() const;

 private:
  std::shared_ptr<const WatchTaskDeps> deps_;
  mutable std::mutex mu_;  // guards cancelFn_ and activeCtx_
  std::optional<CallContext> cancelFn_;
  std::string activeCtx_;
};

// A watcher over the manager with no watches running.
std::shared_ptr<ResourceWatcher> NewResourceWatcher(Manager& mgr, boost::asio::any_io_executor executor,
                                                    PodChangeCallback onPod, WarningEventCallback onEvent,
                                                    OverviewChangeCallback onOverview);

}  // namespace lumavane::cluster
