#pragma once
// One watch per (context, kind, namespace scope) that list screens
// subscribe to: it lists the kind once, then follows a watch from the
// list's version (with bookmarks), lists afresh on 410 Gone or an event it
// cannot read, and retries with back-off, waking early when its server can
// be reached again; while its context reads offline it asks nothing, and
// lists afresh once the context is back. Changes go out batched, each with
// the row the kind's list method gives; the first batch after a
// subscription holds every row. Each watch says its state. A watch ends a
// while after its last subscriber left.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "cluster/live/row_set.hpp"

#include "cluster/watcher/reachability.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::cluster::live {

struct Watch;

// What a subscription names. `group`, `version` and `resource` only for
// "customresources".
struct WatchTarget {
  std::string context;
  std::string kind;
  std::string ns;  // "all" for every namespace
  std::string group;
  std::string version;
  std::string resource;
};

inline constexpr std::string_view kStarting = "starting";
inline constexpr std::string_view kCurrent = "current";
inline constexpr std::string_view kReconnecting = "reconnecting";
inline constexpr std::string_view kRefused = "refused";

struct WatchStatus {
  std::string watchId;
  WatchTarget target;
  std::string state;  // one of the four above
  std::chrono::system_clock::time_point since;
  std::string reason;
  int subscribers = 0;
  std::size_t rows = 0;
  std::size_t rowBytes = 0;
};

// {"watchId", "context", "kind", "namespace", ["group", "version",
// "resource"], "state", "since", "reason"}; with `counts`, "subscribers",
// "rows" and "rowBytes" too.
boost::json::value status_value(const WatchStatus& s, bool counts);

struct LiveDeps {
  boost::asio::any_io_executor executor;
  // A client without the per-request time limit, for lists and watches.
  std::function<Result<std::shared_ptr<kube::Client>>(const std::string& context)> stream_client;
  // Whether the context reads offline (a watch then waits for its return).
  watcher::Reachability* reach = nullptr;
  // The params of "resources.changed" and of "watch.state".
  std::function<void(const boost::json::value&)> on_changes;
  std::function<void(const boost::json::value&)> on_state;
  // How long a watch lives on after its last subscriber left.
  std::chrono::milliseconds linger{30000};
  // How long changes are gathered before they go out.
  std::chrono::milliseconds batch{100};
};

class LiveWatches {
 public:
  explicit LiveWatches(LiveDeps deps);
  ~LiveWatches();

  // One more subscriber of the target's watch, started when there is none.
  // Fails for a kind not in the table or a custom resource without its
  // group, version and resource.
  Result<WatchStatus> subscribe(WatchTarget target);
  // Every row of the target's watch once its first list has read them, in
  // key order, for a list read of the same objects: a watch is started when
  // there is none (it ends after the linger unless a screen subscribes
  // meanwhile), so a screen's list read and its watch read the server once.
  // Nothing when the watch has read already (a list read then reads afresh,
  // as a refresh wants) or cannot give them (a kind not in the table,
  // refused, failing to read, or not read within `wait`): the caller reads
  // itself.
  boost::asio::awaitable<std::optional<std::vector<RowChange>>> async_rows(WatchTarget target,
                                                                           std::chrono::milliseconds wait);
  // One subscriber fewer; an unknown id is no failure.
  void unsubscribe(const std::string& watchId);
  std::vector<WatchStatus> statuses() const;
  // Whether a watch of `context` is running.
  bool watches(const std::string& context) const;
  // Ends every watch.
  void stop();

  struct Core;

 private:
  struct Found {
    std::shared_ptr<Watch> watch;
    WatchStatus status;
  };
  // The target's watch, started when there is none (or, for a subscriber,
  // when it was refused); fails for a target no watch can follow.
  Result<Found> watch_of(WatchTarget target, bool subscribing);
  std::shared_ptr<Core> core_;
};

}  // namespace lumavane::cluster::live
