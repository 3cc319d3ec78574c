// The task of one watch: list, watch from the list's version, and start
// again on every end, as the registry's header says; a kind whose rows
// join a second kind does so for both, and makes a row again when either
// of its objects changes.

#include <array>
#include <chrono>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/parse.hpp>

#include "cluster/live/freed_memory.hpp"
#include "cluster/live/watch_core.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/rows/row_fields.hpp"
#include "cluster/summary/fields.hpp"
#include "cluster/watcher/retry_delay.hpp"
#include "json/write.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/kube_errc.hpp"
#include "logging/logger.hpp"

namespace lumavane::cluster::live {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

// How long one fresh list of every object may take.
constexpr auto kListLimit = std::chrono::minutes(2);
// How often a watch waiting to retry looks whether its server came back.
constexpr auto kWakeCheck = std::chrono::milliseconds(200);

using Core = LiveWatches::Core;

// A watch's sources: its own kind, and the kind its rows join (if any).
enum Source : std::size_t { own_kind = 0, joined_kind = 1 };

struct SourceKind {
  std::string_view group;
  std::array<std::string_view, 2> versions;
  std::string_view resource;
};

SourceKind source_kind(const Watch& w, Source source) {
  if (source == joined_kind) return {w.kind->join->group, w.kind->join->versions, w.kind->join->resource};
  return {w.kind->group, w.kind->versions, w.kind->resource};
}

kube::ResourcePath path_of(const Watch& w, Source source, std::string_view version) {
  const auto& t = w.target;
  const std::string ns = w.kind->cluster_scoped ? "" : rows::list_namespace(t.ns);
  if (w.kind->custom) return kube::ResourcePath::of(t.group, t.version, t.resource).in(ns);
  const auto k = source_kind(w, source);
  return kube::ResourcePath::of(std::string(k.group), std::string(version), std::string(k.resource)).in(ns);
}

// An object as its source holds it: the kind's row, or what it gives the
// row it joins.
ListedRow listed_row(const Watch& w, Source source, const bj::value& object, kube::TimePoint now) {
  ListedRow r;
  r.key =
      row_key(summary::string_at(object, {"metadata", "namespace"}), summary::string_at(object, {"metadata", "name"}));
  r.version = summary::string_at(object, {"metadata", "resourceVersion"});
  r.row = source == joined_kind ? w.kind->join->part(object) : json::write(w.kind->row(object, now));
  return r;
}

// Under the watch's lock: the joined row of a held object. Its version
// names both what it was made of, so the page hears only of real changes.
ListedRow joined_locked(const Watch& w, const std::string& key, const Watch::Held& held) {
  const auto part = w.parts.find(key);
  const std::string_view text = part == w.parts.end() ? std::string_view() : std::string_view(part->second);
  const bool read = !w.joined_unread;
  return ListedRow{key, held.version + (read ? "|" : "|unread|") + std::string(text),
                   json::write(w.kind->join->row(bj::parse(held.row), text, read))};
}

std::vector<ListedRow> all_joined_locked(const Watch& w) {
  std::vector<ListedRow> out;
  out.reserve(w.own.size());
  for (const auto& [key, held] : w.own) out.push_back(joined_locked(w, key, held));
  return out;
}

bool joined_ready_locked(const Watch& w) { return w.sources_listed[own_kind] && w.sources_listed[joined_kind]; }

// Under the watch's lock: a source's fresh list, as the changes the page
// must apply. The first list of the rows goes out whole, to every
// subscriber; a later one only as what changed.
std::vector<RowChange> take_list_locked(Core& core, const std::shared_ptr<Core>& self, const std::shared_ptr<Watch>& w,
                                        Source source, std::vector<ListedRow> listed) {
  std::vector<RowChange> changes;
  if (!w->kind->join) {
    changes = w->rows.replace(std::move(listed));
  } else {
    if (source == own_kind) {
      w->own.clear();
      for (auto& l : listed) {
        w->own.insert_or_assign(std::move(l.key), Watch::Held{std::move(l.version), std::move(l.row)});
      }
    } else {
      w->parts.clear();
      for (auto& l : listed) w->parts.insert_or_assign(std::move(l.key), std::move(l.row));
    }
    w->sources_listed[source] = true;
    if (!joined_ready_locked(*w)) return changes;
    changes = w->rows.replace(all_joined_locked(*w));
  }
  if (!w->listed) {
    w->listed = true;
    w->reset_wanted = true;
    changes.clear();
    core.schedule_flush_locked(self, w);
  }
  return changes;
}

// Under the watch's lock: one event of a source, as the changes the page
// must apply.
std::vector<RowChange> take_event_locked(Watch& w, Source source, std::string_view type, ListedRow row) {
  if (!w.kind->join) return w.rows.apply(type, std::move(row.key), std::move(row.version), std::move(row.row));
  const bool deleted = type == "DELETED";
  if (source == joined_kind) {
    if (deleted) {
      w.parts.erase(row.key);
    } else {
      w.parts.insert_or_assign(row.key, std::move(row.row));
    }
    const auto held = w.own.find(row.key);
    if (!joined_ready_locked(w) || held == w.own.end()) return {};
    auto joined = joined_locked(w, held->first, held->second);
    return w.rows.apply("MODIFIED", std::move(joined.key), std::move(joined.version), std::move(joined.row));
  }
  Watch::Held held{std::move(row.version), std::move(row.row)};
  auto joined = joined_locked(w, row.key, held);
  if (deleted) {
    w.own.erase(row.key);
  } else {
    w.own.insert_or_assign(row.key, std::move(held));
  }
  if (!joined_ready_locked(w)) return {};
  return w.rows.apply(type, std::move(joined.key), std::move(joined.version), std::move(joined.row));
}

int state_rank(std::string_view state) {
  if (state == kRefused) return 3;
  if (state == kReconnecting) return 2;
  if (state == kStarting) return 1;
  return 0;
}

// A source's state; a watch of two sources says the worse of theirs.
void set_source_state(Core& core, const std::shared_ptr<Watch>& w, Source source, std::string_view state,
                      std::string reason) {
  if (!w->kind->join) {
    core.set_state(w, state, std::move(reason));
    return;
  }
  std::string worst;
  std::string why;
  {
    std::lock_guard lock(w->mu);
    w->source_state[source] = std::string(state);
    w->source_reason[source] = std::move(reason);
    const Source first =
        state_rank(w->source_state[joined_kind]) > state_rank(w->source_state[own_kind]) ? joined_kind : own_kind;
    worst = w->source_state[first];
    why = w->source_reason[first];
  }
  core.set_state(w, worst, std::move(why));
}

// Every object of the watch's path, and the version the list was read at.
// Each object becomes its row as it is read, and goes: what stays is the
// rows, never a page.
struct Listed {
  std::vector<ListedRow> rows;
  std::string version;
};
asio::awaitable<Result<Listed>> list_all(kube::Client& client, CallContext ctx, const Watch& w, Source source,
                                         kube::ResourcePath path) {
  Listed out;
  const auto now = std::chrono::system_clock::now();
  rows::ItemFn add = [&](const bj::value& item) { out.rows.push_back(listed_row(w, source, item, now)); };
  auto listed =
      co_await rows::async_list_items(client, ctx, std::move(path), std::move(add), rows::kListPageSize, &out.version);
  if (!listed) co_return std::move(listed).error();
  co_return out;
}

// The retry delay, cut short when the watch ends or its server turns
// reachable again (the connection monitor's probe finds that out).
asio::awaitable<void> wait_retry(const Core& core, const Watch& w, std::chrono::seconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const auto until = std::chrono::steady_clock::now() + delay;
  const auto recoveries = core.deps.reach ? core.deps.reach->recoveries(w.target.context) : 0;
  while (!w.life.done() && std::chrono::steady_clock::now() < until) {
    if (core.deps.reach && core.deps.reach->recoveries(w.target.context) != recoveries) co_return;
    timer.expires_after(kWakeCheck);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

// How long a watch of a context that reads offline waits before it looks
// again; the probe's finding it back ends the wait at once.
constexpr auto kOfflineWait = std::chrono::seconds(30);

// Why the watch's context reads offline, when it does.
std::optional<std::string> offline_reason(const Core& core, const Watch& w) {
  if (!core.deps.reach) return std::nullopt;
  auto state = core.deps.reach->state(w.target.context);
  if (!state || state->status != watcher::kOffline) return std::nullopt;
  return state->reason;
}

// While the watch lingers with no subscriber, nothing is opened for nobody
// once it has listed: the task waits here until a screen subscribes again or
// the watch ends.
asio::awaitable<void> wait_wanted(Watch& w) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    {
      std::lock_guard lock(w.mu);
      // A watch started for a screen's list read lists once for it.
      if (w.subscribers > 0 || !w.listed) co_return;
    }
    if (w.life.done()) co_return;
    timer.expires_after(kWakeCheck);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

bool refusal(const Error& e) { return kube::is_forbidden(e) || kube::is_unauthorized(e); }

// How a stream ended: as streams end (the server's time-out, a broken
// connection), or in a way that needs a fresh list (410 Gone, an event
// that cannot be read).
enum class StreamEnd { ended, relist };

asio::awaitable<StreamEnd> follow(std::shared_ptr<Core> core, std::shared_ptr<Watch> w, Source source,
                                  kube::WatchStream& stream, std::string& from) {
  for (;;) {
    auto next = co_await stream.async_next();
    if (!next) co_return next.error().is(kube::KubeErrc::invalid_response) ? StreamEnd::relist : StreamEnd::ended;
    if (!*next) co_return StreamEnd::ended;
    const auto& event = **next;
    if (event.type == "ERROR") {
      co_return kube::is_expired(kube::watch_event_error(event)) ? StreamEnd::relist : StreamEnd::ended;
    }
    const auto version = summary::string_at(event.object, {"metadata", "resourceVersion"});
    if (event.type == "BOOKMARK") {
      if (!version.empty()) from = version;
      continue;
    }
    if (!event.object.is_object()) co_return StreamEnd::relist;
    auto row = listed_row(*w, source, event.object, std::chrono::system_clock::now());
    if (!row.version.empty()) from = row.version;
    std::vector<RowChange> changes;
    {
      std::lock_guard lock(w->mu);
      changes = take_event_locked(*w, source, event.type, std::move(row));
    }
    core->queue(core, w, std::move(changes));
  }
}

// Ends the watch as refused: retrying would only be told the same. The
// other source of a joined watch ends with it.
void refuse(Core& core, const std::shared_ptr<Watch>& w, Source source, const Error& e) {
  set_source_state(core, w, source, kRefused, e.text());
  {
    std::lock_guard lock(w->mu);
    w->ended = true;
  }
  w->life.cancel();
}

// The joined kind may not be listed: the rows go without it, as the list
// method gives them then, and stay current with the watched kind alone.
// (One that may be listed but not watched refuses the watch instead: its
// part of the rows could not be kept current.)
void leave_unread(Core& core, const std::shared_ptr<Core>& self, const std::shared_ptr<Watch>& w) {
  std::vector<RowChange> changes;
  {
    std::lock_guard lock(w->mu);
    w->joined_unread = true;
    changes = take_list_locked(core, self, w, joined_kind, {});
  }
  core.queue(self, w, std::move(changes));
  set_source_state(core, w, joined_kind, kCurrent, "");
}

// One source of the watch: list, watch from the list's version, and start
// again on every end.
asio::awaitable<void> run_source(std::shared_ptr<Core> core, std::shared_ptr<Watch> w, Source source) {
  const auto& log = logging::resource_watcher();
  const auto versions = source_kind(*w, source).versions;
  watcher::RetryDelay delay;
  // The version the next stream starts at; empty: list first.
  std::string from;
  std::size_t version_index = 0;
  const auto failed = [&](const Error& e) { set_source_state(*core, w, source, kReconnecting, e.text()); };
  const auto gate = core->gate(w->target.context);
  while (!w->life.done()) {
    co_await wait_wanted(*w);
    if (w->life.done()) break;
    // Nothing is asked of a server that reads offline (a silent one would
    // hold every request until its limit): the rows are not current until
    // the probe finds it back, and a fresh list then brings what was missed.
    if (auto down = offline_reason(*core, *w)) {
      set_source_state(*core, w, source, kReconnecting, std::move(*down));
      if (!from.empty()) log.log("Watch of {} in '{}' lists again", w->target.kind, w->target.context);
      from.clear();
      core->deps.reach->ask(w->target.context);
      co_await wait_retry(*core, *w, kOfflineWait);
      continue;
    }
    // A list and the open of its watch go through the gate together.
    if (!co_await gate->async_enter(w->life, w->priority)) break;
    GateSlot slot(gate.get());
    auto client = core->deps.stream_client(w->target.context);
    if (!client) {
      set_source_state(*core, w, source, kReconnecting, client.error().text());
      slot.release();
      co_await wait_retry(*core, *w, delay.after_client_failure());
      continue;
    }
    const auto version = versions[version_index];
    if (from.empty()) {
      const CallContext list_ctx = w->life.child(kListLimit);
      auto list_path = path_of(*w, source, version);
      auto listed = co_await list_all(**client, list_ctx, *w, source, std::move(list_path));
      if (!listed) {
        if (w->life.done()) break;
        // A kind served under an older version only.
        if (kube::is_not_found(listed.error()) && version_index + 1 < versions.size() &&
            !versions[version_index + 1].empty()) {
          ++version_index;
          continue;
        }
        // Refused, or a kind this server does not serve.
        if (refusal(listed.error()) || kube::is_not_found(listed.error())) {
          if (source == joined_kind) {
            leave_unread(*core, core, w);
          } else {
            refuse(*core, w, source, listed.error());
          }
          co_return;
        }
        failed(listed.error());
        slot.release();
        co_await wait_retry(*core, *w, delay.after_open_failure());
        continue;
      }
      const bool large = listed->rows.size() >= kGiveBackRows;
      std::vector<RowChange> changes;
      {
        std::lock_guard lock(w->mu);
        changes = take_list_locked(*core, core, w, source, std::move(listed->rows));
      }
      core->queue(core, w, std::move(changes));
      from = std::move(listed->version);
      if (large) give_back_freed_memory();
    }
    kube::ListOptions options;
    options.resource_version = from;
    options.allow_bookmarks = true;
    auto watch_path = path_of(*w, source, version);
    auto stream = co_await (**client).async_watch(w->life, std::move(watch_path), options);
    if (!stream) {
      if (w->life.done()) break;
      if (kube::is_expired(stream.error())) {
        from.clear();
        continue;
      }
      if (refusal(stream.error())) {
        refuse(*core, w, source, stream.error());
        co_return;
      }
      failed(stream.error());
      slot.release();
      co_await wait_retry(*core, *w, delay.after_open_failure());
      continue;
    }
    slot.release();
    // Let go of while it opened: it is current for nobody.
    if (w->life.done()) break;
    set_source_state(*core, w, source, kCurrent, "");
    delay.reset();
    if (co_await follow(core, w, source, *stream, from) == StreamEnd::relist) {
      log.log("Watch of {} in '{}' lists again", w->target.kind, w->target.context);
      from.clear();
    }
  }
}

}  // namespace

asio::awaitable<void> run_watch(std::shared_ptr<Core> core, std::shared_ptr<Watch> w) {
  if (w->kind->join) {
    // Both sources on the watch's strand.
    const auto strand = co_await asio::this_coro::executor;
    asio::co_spawn(strand, run_source(core, w, joined_kind), asio::detached);
  }
  co_await run_source(core, w, own_kind);
}

}  // namespace lumavane::cluster::live
