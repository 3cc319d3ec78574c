#include "cluster/live/live_watches.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include "cluster/live/freed_memory.hpp"
#include "cluster/live/watch_core.hpp"
#include "errors/excerpt.hpp"
#include "errors/quoted.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::live {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

// How often a list read waiting for a watch's first rows looks.
constexpr auto kRowsPoll = std::chrono::milliseconds(20);

std::string normal_namespace(std::string ns) { return ns.empty() ? "all" : ns; }

std::string watch_id(const WatchTarget& t) {
  std::string id = t.context + "|" + t.kind + "|" + t.ns;
  if (!t.resource.empty()) id += "|" + t.group + "/" + t.version + "/" + t.resource;
  return id;
}

void put_target(bj::object& o, const std::string& id, const WatchTarget& t) {
  o["watchId"] = id;
  o["context"] = t.context;
  o["kind"] = t.kind;
  o["namespace"] = t.ns;
  if (!t.resource.empty()) {
    o["group"] = t.group;
    o["version"] = t.version;
    o["resource"] = t.resource;
  }
}

bj::value changes_value(const Watch& w, bool reset, const std::vector<RowChange>& changes) {
  bj::object o;
  put_target(o, w.id, w.target);
  o["reset"] = reset;
  bj::array list;
  list.reserve(changes.size());
  for (const auto& c : changes) {
    bj::object change;
    change["type"] = c.type;
    change["key"] = c.key;
    change["row"] = bj::parse(c.row);
    list.push_back(std::move(change));
  }
  o["changes"] = std::move(list);
  return o;
}

// Sends the batch of `w` once the batch time has passed; one at a time.
asio::awaitable<void> flush_later(std::shared_ptr<LiveWatches::Core> core, std::shared_ptr<Watch> w) {
  asio::steady_timer timer(co_await asio::this_coro::executor, core->deps.batch);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  for (;;) {
    bool reset = false;
    std::vector<RowChange> changes;
    {
      std::lock_guard lock(w->mu);
      // Nobody to tell: a watch started by a list read, or lingering. Whoever
      // subscribes next gets every row.
      if (w->subscribers == 0) {
        w->pending.clear();
        w->reset_wanted = true;
        w->flush_scheduled = false;
        co_return;
      }
      if (w->reset_wanted && w->listed) {
        reset = true;
        w->reset_wanted = false;
        w->pending.clear();
        changes = w->rows.snapshot();
      } else {
        changes.swap(w->pending);
      }
      if (!reset && changes.empty()) {
        w->flush_scheduled = false;
        co_return;
      }
    }
    const bool large = changes.size() >= kGiveBackRows;
    if (core->deps.on_changes) core->deps.on_changes(changes_value(*w, reset, changes));
    if (large) {
      changes = {};
      give_back_freed_memory();
    }
  }
}

// Ends the watch when nobody subscribed again since `turn`.
asio::awaitable<void> end_later(std::shared_ptr<LiveWatches::Core> core, std::shared_ptr<Watch> w, std::uint64_t turn) {
  asio::steady_timer timer(co_await asio::this_coro::executor, core->deps.linger);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  core->end(w, turn);
}

// The slots of a context's start gate: a few starts under way keep the
// client's rate limit queue short, so the one let in next goes soon.
constexpr std::size_t kStartSlots = 8;

}  // namespace

bj::value status_value(const WatchStatus& s, bool counts) {
  bj::object o;
  put_target(o, s.watchId, s.target);
  o["state"] = s.state;
  o["since"] = kube::format_rfc3339_local(s.since);
  o["reason"] = s.reason;
  if (counts) {
    o["subscribers"] = s.subscribers;
    o["rows"] = s.rows;
    o["rowBytes"] = s.rowBytes;
  }
  return o;
}

std::shared_ptr<StartGate> LiveWatches::Core::gate(const std::string& context) {
  std::lock_guard lock(gates_mu);
  auto& g = gates[context];
  if (!g) g = std::make_shared<StartGate>(kStartSlots);
  return g;
}

void LiveWatches::Core::end(const std::shared_ptr<Watch>& w, std::uint64_t turn) {
  {
    std::lock_guard lock(mu);
    {
      std::lock_guard wlock(w->mu);
      if (w->subscribers > 0 || w->turns != turn) return;
    }
    auto it = watches.find(w->id);
    if (it != watches.end() && it->second == w) watches.erase(it);
  }
  w->life.cancel();
}

WatchStatus LiveWatches::Core::status_locked(const Watch& w) const {
  // A joined watch also holds its own rows before the join, and the parts.
  std::size_t bytes = w.rows.bytes();
  for (const auto& [key, held] : w.own) bytes += key.size() + held.version.size() + held.row.size();
  for (const auto& [key, part] : w.parts) bytes += key.size() + part.size();
  return WatchStatus{w.id, w.target, w.state, w.since, w.reason, w.subscribers, w.rows.size(), bytes};
}

void LiveWatches::Core::set_state(const std::shared_ptr<Watch>& w, std::string_view state, std::string reason) {
  WatchStatus told;
  {
    std::lock_guard lock(w->mu);
    // Reconnecting keeps the time and words of its first failure.
    if (w->state == state) return;
    w->state = std::string(state);
    w->since = std::chrono::system_clock::now();
    // A server's answer or a URL in the reason is cut to an excerpt.
    w->reason = excerpt(reason);
    told = status_locked(*w);
  }
  if (deps.on_state) deps.on_state(status_value(told, false));
}

void LiveWatches::Core::schedule_flush_locked(const std::shared_ptr<Core>& self, const std::shared_ptr<Watch>& w) {
  if (w->flush_scheduled) return;
  w->flush_scheduled = true;
  asio::co_spawn(asio::make_strand(deps.executor), flush_later(self, w), asio::detached);
}

void LiveWatches::Core::queue(const std::shared_ptr<Core>& self, const std::shared_ptr<Watch>& w,
                              std::vector<RowChange> changes) {
  if (changes.empty()) return;
  std::lock_guard lock(w->mu);
  for (auto& c : changes) w->pending.push_back(std::move(c));
  schedule_flush_locked(self, w);
}

LiveWatches::LiveWatches(LiveDeps deps) : core_(std::make_shared<Core>()) { core_->deps = std::move(deps); }

LiveWatches::~LiveWatches() { stop(); }

Result<LiveWatches::Found> LiveWatches::watch_of(WatchTarget target, bool subscribing) {
  const auto* kind = find_watch_kind(target.kind);
  if (!kind) return Error("unknown kind " + quoted(excerpt(target.kind, 64)));
  if (kind->custom) {
    if (target.group.empty() || target.version.empty() || target.resource.empty()) {
      return Error("group, version, and resource are required");
    }
  } else {
    target.group.clear();
    target.version.clear();
    target.resource.clear();
  }
  target.ns = kind->cluster_scoped ? "all" : normal_namespace(std::move(target.ns));
  const auto id = watch_id(target);

  std::shared_ptr<Watch> w;
  bool started = false;
  {
    std::lock_guard lock(core_->mu);
    auto& slot = core_->watches[id];
    // A refused watch is tried afresh by a new subscription.
    bool refused = false;
    int kept = 0;  // its subscribers stay subscribed to the new one
    if (slot) {
      std::lock_guard wlock(slot->mu);
      refused = slot->ended;
      kept = slot->subscribers;
    }
    if (refused && subscribing) slot->life.cancel();
    if (!slot || (refused && subscribing)) {
      slot = std::make_shared<Watch>();
      slot->subscribers = refused ? kept : 0;
      slot->id = id;
      slot->target = target;
      slot->kind = kind;
      started = true;
    }
    w = slot;
  }
  Found found{w, {}};
  std::uint64_t turn = 0;
  {
    std::lock_guard lock(w->mu);
    // A list read opening the screen counts as its newest subscription.
    w->priority = ++core_->subscriptions;
    if (subscribing) {
      ++w->subscribers;
      ++w->turns;
      // The new subscriber gets every row, and the state, in the next batch.
      w->reset_wanted = true;
      if (w->listed) core_->schedule_flush_locked(core_, w);
    }
    turn = w->turns;
    found.status = core_->status_locked(*w);
  }
  if (subscribing && core_->deps.on_state) core_->deps.on_state(status_value(found.status, false));
  if (started) asio::co_spawn(asio::make_strand(core_->deps.executor), run_watch(core_, w), asio::detached);
  // Started for a list read: it goes after the linger unless someone subscribes.
  if (started && !subscribing) {
    asio::co_spawn(asio::make_strand(core_->deps.executor), end_later(core_, w, turn), asio::detached);
  }
  return found;
}

Result<WatchStatus> LiveWatches::subscribe(WatchTarget target) {
  auto found = watch_of(std::move(target), true);
  if (!found) return std::move(found).error();
  return std::move(found->status);
}

asio::awaitable<std::optional<std::vector<RowChange>>> LiveWatches::async_rows(WatchTarget target,
                                                                               std::chrono::milliseconds wait) {
  auto found = watch_of(std::move(target), false);
  if (!found) co_return std::nullopt;
  const auto w = found->watch;
  {
    // Read already: a list read now is one more read, as a refresh wants.
    std::lock_guard lock(w->mu);
    if (w->listed) co_return std::nullopt;
  }
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    enum { wait_more, give_up, take } next = wait_more;
    std::vector<RowChange> rows;
    {
      std::lock_guard lock(w->mu);
      // Refused, or reading and failing: the rows it holds (if any) may be
      // old, and the caller's own read says why.
      if (w->ended || w->state == kRefused || w->state == kReconnecting) {
        next = give_up;
      } else if (w->listed) {
        next = take;
        rows = w->rows.snapshot();
      }
    }
    if (next == take) co_return rows;
    if (next == give_up || std::chrono::steady_clock::now() >= until) co_return std::nullopt;
    timer.expires_after(kRowsPoll);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

void LiveWatches::unsubscribe(const std::string& watchId) {
  std::shared_ptr<Watch> w;
  {
    std::lock_guard lock(core_->mu);
    auto it = core_->watches.find(watchId);
    if (it == core_->watches.end()) return;
    w = it->second;
  }
  std::uint64_t turn = 0;
  bool current = false;
  {
    std::lock_guard lock(w->mu);
    if (w->subscribers == 0) return;
    --w->subscribers;
    turn = ++w->turns;
    if (w->subscribers > 0) return;
    current = w->state == kCurrent;
  }
  // One that is not current yet lingers for nobody: it ends now, and its
  // start leaves the gate. A current one stays a while for a screen that
  // comes back.
  if (!current) {
    core_->end(w, turn);
    return;
  }
  asio::co_spawn(asio::make_strand(core_->deps.executor), end_later(core_, w, turn), asio::detached);
}

std::vector<WatchStatus> LiveWatches::statuses() const {
  std::vector<std::shared_ptr<Watch>> all;
  {
    std::lock_guard lock(core_->mu);
    for (const auto& [id, w] : core_->watches) all.push_back(w);
  }
  std::vector<WatchStatus> out;
  for (const auto& w : all) {
    std::lock_guard lock(w->mu);
    out.push_back(core_->status_locked(*w));
  }
  return out;
}

bool LiveWatches::watches(const std::string& context) const {
  std::lock_guard lock(core_->mu);
  for (const auto& [id, w] : core_->watches) {
    if (w->target.context == context) return true;
  }
  return false;
}

void LiveWatches::stop() {
  std::map<std::string, std::shared_ptr<Watch>> all;
  {
    std::lock_guard lock(core_->mu);
    all.swap(core_->watches);
  }
  for (const auto& [id, w] : all) w->life.cancel();
}

}  // namespace lumavane::cluster::live
