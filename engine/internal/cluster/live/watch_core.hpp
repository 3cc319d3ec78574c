#pragma once
// What the watch registry and its tasks share (internal to this package).

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/live/live_watches.hpp"
#include "cluster/live/row_set.hpp"
#include "cluster/live/start_gate.hpp"
#include "cluster/live/watch_kinds.hpp"

namespace lumavane::cluster::live {

struct Watch {
  std::string id;
  WatchTarget target;
  const WatchKind* kind = nullptr;
  CallContext life = CallContext::background();
  // Of the last subscription: the newest goes first through the start gate.
  std::atomic<std::uint64_t> priority{0};

  std::mutex mu;  // guards everything below
  int subscribers = 0;
  std::uint64_t turns = 0;  // moves on at every subscribe and unsubscribe
  RowSet rows;
  bool listed = false;
  bool reset_wanted = false;  // the next batch holds every row
  std::vector<RowChange> pending;
  bool flush_scheduled = false;
  std::string state{kStarting};
  std::chrono::system_clock::time_point since = std::chrono::system_clock::now();
  std::string reason;
  bool ended = false;  // refused: its task has ended

  // A kind with a join (its WatchJoin) follows two sources, its own kind
  // and the joined one; `rows` is made of both once both are listed.
  struct Held {
    std::string version;
    std::string row;  // the kind's own row, without the join
  };
  std::unordered_map<std::string, Held> own;
  std::unordered_map<std::string, std::string> parts;  // by key, of the joined kind
  std::array<bool, 2> sources_listed{};
  // The joined kind may not be listed: rows as its list method then gives them.
  bool joined_unread = false;
  // Each source's state and reason; the watch says the worst.
  std::array<std::string, 2> source_state{std::string(kStarting), std::string(kStarting)};
  std::array<std::string, 2> source_reason;
};

struct LiveWatches::Core {
  LiveDeps deps;
  mutable std::mutex mu;  // guards watches
  std::map<std::string, std::shared_ptr<Watch>> watches;
  std::atomic<std::uint64_t> subscriptions{0};
  std::mutex gates_mu;  // guards gates
  std::map<std::string, std::shared_ptr<StartGate>> gates;

  // The start gate of a context's watches.
  std::shared_ptr<StartGate> gate(const std::string& context);
  // Ends the watch now, unless it was subscribed to again since `turn`.
  void end(const std::shared_ptr<Watch>& w, std::uint64_t turn);

  // Under the watch's lock.
  WatchStatus status_locked(const Watch& w) const;
  // Sets the watch's state, and tells it when it changed.
  void set_state(const std::shared_ptr<Watch>& w, std::string_view state, std::string reason);
  // Queues changes (under no lock) and schedules their batch.
  void queue(const std::shared_ptr<Core>& self, const std::shared_ptr<Watch>& w, std::vector<RowChange> changes);
  // Under the watch's lock: a batch goes out after `batch` unless one is due.
  void schedule_flush_locked(const std::shared_ptr<Core>& self, const std::shared_ptr<Watch>& w);
};

// The watch's task: runs until `w->life` is cancelled or the watch is refused.
boost::asio::awaitable<void> run_watch(std::shared_ptr<LiveWatches::Core> core, std::shared_ptr<Watch> w);

}  // namespace lumavane::cluster::live
