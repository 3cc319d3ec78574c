// The task of one watch: list, watch from the list's version, and start
// again on every end, as the registry's header says.

#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "cluster/live/watch_core.hpp"
#include "cluster/reach.hpp"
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

kube::ResourcePath path_of(const Watch& w, std::string_view version) {
  const auto& t = w.target;
  const std::string ns = w.kind->cluster_scoped ? "" : rows::list_namespace(t.ns);
  if (w.kind->custom) return kube::ResourcePath::of(t.group, t.version, t.resource).in(ns);
  return kube::ResourcePath::of(std::string(w.kind->group), std::string(version), std::string(w.kind->resource)).in(ns);
}

ListedRow listed_row(const Watch& w, const bj::value& object, kube::TimePoint now) {
  ListedRow r;
  r.key =
      row_key(summary::string_at(object, {"metadata", "namespace"}), summary::string_at(object, {"metadata", "name"}));
  r.version = summary::string_at(object, {"metadata", "resourceVersion"});
  r.row = json::write(w.kind->row(object, now));
  return r;
}

// Every object of the watch's path, page by page, and the version the list
// was read at.
struct Listed {
  std::vector<ListedRow> rows;
  std::string version;
};
asio::awaitable<Result<Listed>> list_all(kube::Client& client, CallContext ctx, const Watch& w,
                                         kube::ResourcePath path) {
  Listed out;
  kube::ListOptions page;
  page.limit = rows::kListPageSize;
  const auto now = std::chrono::system_clock::now();
  for (bool first = true;; first = false) {
    auto list = co_await client.async_list(ctx, path, page);
    if (!list) co_return std::move(list).error();
    if (first) out.version = summary::string_at(*list, {"metadata", "resourceVersion"});
    for (const auto& item : summary::items_of(&*list)) out.rows.push_back(listed_row(w, item, now));
    page.continue_token = summary::string_at(*list, {"metadata", "continue"});
    if (page.continue_token.empty()) co_return out;
  }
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

void note(const Core& core, const Watch& w, const Error* failure) {
  if (core.deps.reach) note_outcome(*core.deps.reach, w.target.context, failure);
}

bool refusal(const Error& e) { return kube::is_forbidden(e) || kube::is_unauthorized(e); }

// How a stream ended: as streams end (the server's time-out, a broken
// connection), or in a way that needs a fresh list (410 Gone, an event
// that cannot be read).
enum class StreamEnd { ended, relist };

asio::awaitable<StreamEnd> follow(std::shared_ptr<Core> core, std::shared_ptr<Watch> w, kube::WatchStream& stream,
                                  std::string& from) {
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
    auto row = listed_row(*w, event.object, std::chrono::system_clock::now());
    if (!row.version.empty()) from = row.version;
    std::vector<RowChange> changes;
    {
      std::lock_guard lock(w->mu);
      changes = w->rows.apply(event.type, std::move(row.key), std::move(row.version), std::move(row.row));
    }
    core->queue(core, w, std::move(changes));
  }
}

}  // namespace

asio::awaitable<void> run_watch(std::shared_ptr<Core> core, std::shared_ptr<Watch> w) {
  const auto& log = logging::resource_watcher();
  watcher::RetryDelay delay;
  // The version the next stream starts at; empty: list first.
  std::string from;
  std::size_t version_index = 0;
  const auto failed = [&](const Error& e) {
    note(*core, *w, &e);
    core->set_state(w, kReconnecting, e.text());
  };
  while (!w->life.done()) {
    auto client = core->deps.stream_client(w->target.context);
    if (!client) {
      core->set_state(w, kReconnecting, client.error().text());
      co_await wait_retry(*core, *w, delay.after_client_failure());
      continue;
    }
    const auto version = w->kind->versions[version_index];
    if (from.empty()) {
      const CallContext list_ctx = w->life.child(kListLimit);
      auto list_path = path_of(*w, version);
      auto listed = co_await list_all(**client, list_ctx, *w, std::move(list_path));
      if (!listed) {
        if (w->life.done()) break;
        // A kind served under an older version only.
        if (kube::is_not_found(listed.error()) && version_index + 1 < w->kind->versions.size() &&
            !w->kind->versions[version_index + 1].empty()) {
          ++version_index;
          continue;
        }
        // Refused, or a kind this server does not serve: retrying would
        // only be told the same.
        if (refusal(listed.error()) || kube::is_not_found(listed.error())) {
          note(*core, *w, nullptr);
          core->set_state(w, kRefused, listed.error().text());
          std::lock_guard lock(w->mu);
          w->ended = true;
          co_return;
        }
        failed(listed.error());
        co_await wait_retry(*core, *w, delay.after_open_failure());
        continue;
      }
      note(*core, *w, nullptr);
      std::vector<RowChange> changes;
      {
        std::lock_guard lock(w->mu);
        changes = w->rows.replace(std::move(listed->rows));
        // The first list goes out whole, to every subscriber; a later one
        // only as what changed.
        if (!w->listed) {
          w->listed = true;
          w->reset_wanted = true;
          changes.clear();
          core->schedule_flush_locked(core, w);
        }
      }
      core->queue(core, w, std::move(changes));
      from = std::move(listed->version);
    }
    kube::ListOptions options;
    options.resource_version = from;
    options.allow_bookmarks = true;
    auto watch_path = path_of(*w, version);
    auto stream = co_await (**client).async_watch(w->life, std::move(watch_path), options);
    if (!stream) {
      if (w->life.done()) break;
      if (kube::is_expired(stream.error())) {
        from.clear();
        continue;
      }
      if (refusal(stream.error())) {
        note(*core, *w, nullptr);
        core->set_state(w, kRefused, stream.error().text());
        std::lock_guard lock(w->mu);
        w->ended = true;
        co_return;
      }
      failed(stream.error());
      co_await wait_retry(*core, *w, delay.after_open_failure());
      continue;
    }
    note(*core, *w, nullptr);
    core->set_state(w, kCurrent, "");
    delay.reset();
    if (co_await follow(core, w, *stream, from) == StreamEnd::relist) {
      log.log("Watch of {} in '{}' lists again", w->target.kind, w->target.context);
      from.clear();
    }
  }
}

}  // namespace lumavane::cluster::live
