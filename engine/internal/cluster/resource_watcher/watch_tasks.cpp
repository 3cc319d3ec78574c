#include "cluster/resource_watcher/watch_tasks.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "cluster/reach.hpp"
#include "cluster/rows/pod_batches.hpp"
#include "cluster/watcher/debounce.hpp"
#include "cluster/watcher/pod_versions.hpp"
#include "cluster/watcher/retry_delay.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/kube_errc.hpp"
#include "logging/logger.hpp"

namespace lumavane::cluster {

namespace asio = boost::asio;
using watcher::Debouncer;
using watcher::RetryDelay;

namespace {

// Deliberately not bound to the watch context: a task between retries ends
// only after its sleep.
asio::awaitable<void> sleep_for(std::chrono::seconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// The same, cut short once the context's server turns reachable again, so
// the pods follow at once when it comes back.
asio::awaitable<void> sleep_until_reached(const WatchTaskDeps& deps, const std::string& name,
                                          std::chrono::seconds delay) {
  auto* reach = deps.source->reachability();
  if (!reach) {
    co_await sleep_for(delay);
    co_return;
  }
  const auto recoveries = reach->recoveries(name);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const auto until = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < until && reach->recoveries(name) == recoveries) {
    timer.expires_after(std::chrono::milliseconds(200));
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

// What an open of a watch says of the server's reach.
void note_open(const WatchTaskDeps& deps, const std::string& name, const Error* failure) {
  if (auto* reach = deps.source->reachability()) note_outcome(*reach, name, failure);
}

// A watch on `resource` of every namespace, without options: no resource
// version, so the server first reports every existing object as "ADDED".
// Protobuf where the server has it. Reads end when `watchCtx` is cancelled.
asio::awaitable<Result<kube::WatchStream>> open_watch(kube::Client& client, CallContext watchCtx,
                                                      std::string resource) {
  auto path = kube::ResourcePath::core(std::move(resource));
  kube::ListOptions none;
  co_return co_await client.async_watch_built_in(std::move(watchCtx), std::move(path), std::move(none));
}

// How long a new pod watch waits for the page's first pod list of its
// context, and how often it looks.
constexpr auto kPageListWait = std::chrono::seconds(20);
constexpr auto kPageListPoll = std::chrono::milliseconds(50);

// The version the page's first pod list of `name` after the watch was
// started (the page's list count then was `lists_before`) was read at. The
// page lists the pods of every context it shows, so a watch that starts there
// spares the server reporting every pod a second time beside that list. When
// none comes in time, the version of an earlier list the page may still hold;
// nothing when there is none.
asio::awaitable<std::optional<std::string>> page_list_version(watcher::PodVersions& versions, const std::string& name,
                                                              std::uint64_t lists_before, const CallContext& watchCtx) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const auto until = std::chrono::steady_clock::now() + kPageListWait;
  for (;;) {
    if (versions.lists(name) > lists_before || watchCtx.done() || std::chrono::steady_clock::now() >= until) {
      co_return versions.list_version(name);
    }
    timer.expires_after(kPageListPoll);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

// The pod watch: protobuf where the server has it. From a version, the
// changes after it, with bookmarks that keep the version fresh while nothing
// changes. Without one, the report of every existing pod ended by a marker,
// so the page is not sent what it holds; a server that refuses the marker is
// asked without it, and its report is then told apart only by the versions
// held.
struct PodStream {
  kube::WatchStream stream;
  bool marks_replay;
};
asio::awaitable<Result<PodStream>> open_pod_watch(kube::Client& client, CallContext watchCtx, std::string from) {
  if (!from.empty()) {
    kube::ListOptions after;
    after.resource_version = std::move(from);
    after.allow_bookmarks = true;
    auto stream = co_await client.async_watch_built_in(std::move(watchCtx), kube::ResourcePath::core("pods"), after);
    if (!stream) co_return std::move(stream).error();
    co_return PodStream{std::move(*stream), false};
  }
  kube::ListOptions marked;
  marked.send_initial_events = true;
  auto path = kube::ResourcePath::core("pods");
  auto stream = co_await client.async_watch_built_in(watchCtx, path, marked);
  if (stream) co_return PodStream{std::move(*stream), true};
  if (!kube::is_invalid(stream.error()) && !kube::is_forbidden(stream.error())) co_return std::move(stream).error();
  kube::ListOptions none;
  auto plain =
      co_await client.async_watch_built_in(std::move(watchCtx), kube::ResourcePath::core("pods"), std::move(none));
  if (!plain) co_return std::move(plain).error();
  co_return PodStream{std::move(*plain), false};
}

// How long a list of every pod, made when the watch lost an event, may take.
constexpr auto kRelistLimit = std::chrono::minutes(2);

// How a stream of pod events ended: as streams end (the server's end, a
// broken connection, an error event), or at an event that cannot be read.
enum class PodStreamEnd { ended, unreadable };

// Pod events until the stream ends, fails or reports an error. `from`
// follows the version the stream has reached once it reports changes in
// order (past the report of every pod), so the next stream resumes there; an
// error the server reports clears it. An event that cannot be read is a
// change lost: resuming after the one before would bring it again.
asio::awaitable<PodStreamEnd> read_pod_events(PodStream& pods, const WatchTaskDeps& deps, const std::string& name,
                                              Debouncer& debounce, std::string& from) {
  const auto& log = logging::resource_watcher();
  auto& stream = pods.stream;
  auto& versions = deps.source->pod_versions();
  bool replaying = pods.marks_replay;
  const auto unreadable = [&log](const Error& why) {
    log.log("Pod watch event cannot be read, listing the pods again: {}", why.text());
    return PodStreamEnd::unreadable;
  };
  // One message, reused: its parts keep their memory from event to event.
  kube::pb::Pod pod;
  for (;;) {
    auto next = co_await stream.async_next();
    if (!next && next.error().is(kube::KubeErrc::invalid_response)) co_return unreadable(next.error());
    // A failed read (the watch context cancelled, a broken connection) ends
    // the stream like the server's own end does.
    if (!next || !*next) {
      log.line("Pod watch channel closed by server, reconnecting...");
      co_return PodStreamEnd::ended;
    }
    const auto& event = **next;
    // The report of every pod is ADDED events only; anything else ends it.
    if (ends_initial_events(event) || event.type != "ADDED") replaying = false;
    switch (classify_pod_event(event)) {
      case PodEventAction::restart:
        log.line("Pod watch error event received, restarting stream");
        from.clear();
        co_return PodStreamEnd::ended;
      case PodEventAction::skip:
        // A bookmark names the version the watch has reached.
        if (event.type == "BOOKMARK" && !replaying) {
          if (auto read = read_event_pod(event, pod); !read) co_return unreadable(read.error());
          from = pod.metadata().resourceversion();
        }
        continue;
      case PodEventAction::notify:
        break;
    }
    if (auto read = read_event_pod(event, pod); !read) co_return unreadable(read.error());
    const auto& meta = pod.metadata();
    if (!replaying) from = meta.resourceversion();
    // The page holds this version already: nothing changes for it, nor for the overview.
    if (!versions.admit(name, event.type, meta.namespace_() + "/" + meta.name(), meta.resourceversion(), replaying)) {
      continue;
    }
    if (deps.onPod) deps.onPod(pod_change_event(event.type, name, pod, std::chrono::system_clock::now()));
    debounce.poke();
  }
}

// Every pod listed afresh, where a pod that cannot be read is read again as
// JSON, and told to the page as a watch's report of every pod tells it: an
// ADDED event where the page holds another version. Gives the version the
// list was read at, where the next stream starts.
asio::awaitable<Result<std::string>> relist_pods(kube::Client& client, const CallContext& watchCtx,
                                                 const WatchTaskDeps& deps, const std::string& name,
                                                 Debouncer& debounce) {
  struct Listed {
    std::string key;
    PodChangeEvent change;
  };
  const auto now = std::chrono::system_clock::now();
  std::function<void(const kube::pb::Pod&, std::vector<Listed>&)> add = [&name, now](const kube::pb::Pod& pod,
                                                                                     std::vector<Listed>& out) {
    const auto& meta = pod.metadata();
    out.push_back({meta.namespace_() + "/" + meta.name(), pod_change_event("ADDED", name, pod, now)});
  };
  const CallContext ctx = watchCtx.child(kRelistLimit);
  auto path = kube::ResourcePath::core("pods");
  std::string version;
  auto batches = co_await rows::async_list_pods_in_batches(client, ctx, std::move(path), std::move(add), &version);
  if (!batches) co_return std::move(batches).error();
  auto& versions = deps.source->pod_versions();
  for (const auto& batch : *batches) {
    for (const auto& listed : batch) {
      if (!versions.admit(name, "ADDED", listed.key, listed.change.resourceVersion, true)) continue;
      if (deps.onPod) deps.onPod(listed.change);
      debounce.poke();
    }
  }
  co_return version;
}

asio::awaitable<void> read_warning_events(kube::WatchStream& stream, const WatchTaskDeps& deps,
                                          const std::string& name) {
  for (;;) {
    auto next = co_await stream.async_next();
    if (!next || !*next) co_return;
    if (!deps.onEvent) continue;
    auto& event = **next;
    if (!read_event_object(event, kube::pb::Event::default_instance())) continue;
    if (auto item = warning_event_item(event, name)) deps.onEvent(*item);
  }
}

}  // namespace

asio::awaitable<void> runPodWatch(std::shared_ptr<const WatchTaskDeps> deps, CallContext watchCtx, std::string name,
                                  std::uint64_t lists_before) {
  const auto& log = logging::resource_watcher();
  log.log("Starting live Pod watch stream for context '{}'...", name);
  // One burst, one invalidation, and one at least every pod_max_wait while
  // the pods keep changing. A timer still pending when this task ends fires
  // anyway, for this context.
  Debouncer debounce(
      deps->executor, Debouncer::pod_delay,
      [deps, name] {
        deps->source->invalidate_overview(name);
        if (deps->onOverview) deps->onOverview(name);
      },
      Debouncer::pod_max_wait);

  RetryDelay delay;
  // Where the next stream starts: where the page's list or the last stream
  // ended; empty, the server reports every pod first.
  std::string from;
  bool first = true;
  // The last stream ended at an event it could not read: the next starts
  // from a list of every pod instead.
  bool relist = false;
  for (;;) {
    if (watchCtx.done()) {
      log.log("Pod watch stream stopped for context '{}'", name);
      co_return;
    }
    auto client = deps->source->stream_client(name);
    if (!client) {
      co_await sleep_for(delay.after_client_failure());
      continue;
    }
    if (first) {
      first = false;
      // The read of every pod the page's list and the overview share: the
      // watch starts where it ends, so no change after it is lost and the
      // server reports no pod a second time. A source without it: the
      // page's own list.
      const CallContext read_ctx = watchCtx.child(kRelistLimit);
      auto shared = co_await deps->source->async_all_pods_version(name, read_ctx);
      if (shared) {
        if (*shared) {
          from = std::move(**shared);
        } else {
          log.log("Failed to list pods for the Pod watch: {}", shared->error().text());
        }
      } else if (auto listed = co_await page_list_version(deps->source->pod_versions(), name, lists_before, watchCtx)) {
        from = *listed;
      }
    }
    if (relist) {
      // Waited for like a failed open: a server whose events keep failing
      // is not listed over and over.
      co_await sleep_for(delay.after_open_failure());
      if (watchCtx.done()) continue;
      auto listed = co_await relist_pods(**client, watchCtx, *deps, name, debounce);
      if (!listed) {
        log.log("Failed to list pods for the Pod watch: {}", listed.error().text());
        continue;
      }
      relist = false;
      from = std::move(*listed);
    }
    auto stream = co_await open_pod_watch(**client, watchCtx, from);
    if (!stream && !from.empty() && kube::is_expired(stream.error())) {
      // Too old to resume from: every pod again, at once.
      from.clear();
      continue;
    }
    if (!stream) {
      note_open(*deps, name, &stream.error());
      const auto wait = delay.after_open_failure();
      log.log("Failed to open Pod watch stream: {} (retrying in {})", stream.error().text(),
              watcher::duration_text(wait));
      co_await sleep_until_reached(*deps, name, wait);
      continue;
    }
    note_open(*deps, name, nullptr);
    log.log("Pod watch stream established for context '{}'", name);
    relist = co_await read_pod_events(*stream, *deps, name, debounce, from) == PodStreamEnd::unreadable;
    // Back to the start of the reconnect loop, at once.
    if (!relist) delay.reset();
  }
}

asio::awaitable<void> runEventWatch(std::shared_ptr<const WatchTaskDeps> deps, CallContext watchCtx, std::string name) {
  logging::resource_watcher().log("Starting live Warning Events watch stream for context '{}'...", name);
  RetryDelay delay;
  while (!watchCtx.done()) {
    auto client = deps->source->stream_client(name);
    if (!client) {
      co_await sleep_for(delay.after_client_failure());
      continue;
    }
    auto stream = co_await open_watch(**client, watchCtx, "events");
    if (!stream) {
      co_await sleep_for(delay.after_open_failure());
      continue;
    }
    co_await read_warning_events(*stream, *deps, name);
    delay.reset();
  }
}

}  // namespace lumavane::cluster
