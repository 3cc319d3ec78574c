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
#include "cluster/summary/pod_message.hpp"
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

// How long a list of every pod, made by the watch, may take.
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

// Every pod listed afresh (a pod that cannot be read is read again as
// JSON), and told to the page: where the page holds a list of the context,
// as a watch's report of every pod tells it, an ADDED event where it holds
// another version; where it holds none yet, the list is what it holds, and
// the pods made since `since` are told as ADDED, so none made after the
// watch started goes unreported. Gives the version the list was read at,
// where the next stream starts.
asio::awaitable<Result<std::string>> list_pods(kube::Client& client, const CallContext& watchCtx,
                                               const WatchTaskDeps& deps, const std::string& name, Debouncer& debounce,
                                               kube::TimePoint since) {
  struct Listed {
    std::string key;
    std::string version;
    bool made_since = false;
    // Made only where it may be sent: at the watch's start, of the few pods
    // made since, not of every pod of the cluster.
    std::optional<PodChangeEvent> change;
  };
  auto& versions = deps.source->pod_versions();
  const bool page_listed = versions.list_version(name).has_value();
  const auto now = std::chrono::system_clock::now();
  const auto since_second = std::chrono::floor<std::chrono::seconds>(since);
  std::function<void(const kube::pb::Pod&, std::vector<Listed>&)> add =
      [&name, now, since_second, page_listed](const kube::pb::Pod& pod, std::vector<Listed>& out) {
        const auto& meta = pod.metadata();
        // Creation times are whole seconds: a pod of the same second counts
        // as made since. One without (no server sends such) as made long ago.
        const bool made_since =
            meta.has_creationtimestamp() && meta.creationtimestamp().has_seconds() &&
            kube::TimePoint(std::chrono::seconds(meta.creationtimestamp().seconds())) >= since_second;
        Listed listed{meta.namespace_() + "/" + meta.name(), meta.resourceversion(), made_since, std::nullopt};
        if (page_listed || made_since) listed.change = pod_change_event("ADDED", name, pod, now);
        out.push_back(std::move(listed));
      };
  const CallContext ctx = watchCtx.child(kRelistLimit);
  auto path = kube::ResourcePath::core("pods");
  std::string version;
  auto batches = co_await rows::async_list_pods_in_batches(client, ctx, std::move(path), std::move(add), &version);
  if (!batches) co_return std::move(batches).error();
  std::vector<watcher::PodVersions::Row> held;
  for (const auto& batch : *batches) {
    for (const auto& listed : batch) {
      if (!listed.made_since) held.emplace_back(listed.key, listed.version);
    }
  }
  // Without a list of the page's, the pods made before `since` are the page's list's business.
  const bool adopted = versions.adopt(name, std::move(held), version);
  for (const auto& batch : *batches) {
    for (const auto& listed : batch) {
      if (!listed.change || (adopted && !listed.made_since)) continue;
      if (!versions.admit(name, "ADDED", listed.key, listed.version, !adopted)) continue;
      if (deps.onPod) deps.onPod(*listed.change);
      debounce.poke();
    }
  }
  co_return version;
}

// The pods made since `since` that a shared read holds, read one by one to
// be told: few at a watch's start. More than this, and the watch lists.
constexpr std::size_t kMostMadeSince = 64;
// The bound of reading one of them.
constexpr auto kPodReadLimit = std::chrono::seconds(10);

// The first list, taken from the read of every pod the overview and the
// page's list share rather than a read of its own: where the page holds no
// list of the context yet, or holds that very one. Gives the version the
// read was made at; nothing where it does not serve (the caller lists).
asio::awaitable<std::optional<Result<std::string>>> take_shared_read(kube::Client& client, const CallContext& watchCtx,
                                                                     const WatchTaskDeps& deps, const std::string& name,
                                                                     Debouncer& debounce, kube::TimePoint since) {
  const CallContext ctx = watchCtx.child(kRelistLimit);
  auto shared = co_await deps.source->async_all_pods(name, ctx);
  if (!shared) co_return std::nullopt;
  if (!*shared) co_return Result<std::string>(std::move(*shared).error());
  const PodsRead& read = ***shared;
  auto& versions = deps.source->pod_versions();
  if (auto page = versions.list_version(name); page && *page != read.version) co_return std::nullopt;
  const auto since_second = std::chrono::floor<std::chrono::seconds>(since).time_since_epoch().count();
  std::vector<watcher::PodVersions::Row> held;
  std::vector<std::size_t> made;
  held.reserve(read.versions.size());
  for (std::size_t i = 0; i < read.versions.size(); ++i) {
    // As in a list of the watch's own: a pod of the same second counts as made since.
    const auto created = i < read.created.size() ? read.created[i] : PodsRead::kNoCreationTime;
    if (created != PodsRead::kNoCreationTime && created >= since_second) {
      made.push_back(i);
    } else {
      held.push_back(read.versions[i]);
    }
  }
  if (made.size() > kMostMadeSince) co_return std::nullopt;
  std::vector<PodChangeEvent> changes;
  for (const auto i : made) {
    const auto& key = read.versions[i].first;
    const auto slash = key.find('/');
    auto path = kube::ResourcePath::core("pods").in(key.substr(0, slash)).named(key.substr(slash + 1));
    const CallContext one = ctx.child(kPodReadLimit);
    auto got = co_await client.async_get(one, std::move(path));
    // One gone since is told by the watch, which starts before its deletion.
    if (!got && kube::is_not_found(got.error())) continue;
    if (!got) co_return Result<std::string>(std::move(got).error());
    changes.push_back(
        pod_change_event("ADDED", name, summary::pod_message_from_json(*got), std::chrono::system_clock::now()));
  }
  const bool adopted = versions.adopt(name, std::move(held), read.version);
  for (const auto& change : changes) {
    if (!versions.admit(name, "ADDED", change.pod.ns + "/" + change.pod.name, change.resourceVersion, !adopted)) {
      continue;
    }
    if (deps.onPod) deps.onPod(change);
    debounce.poke();
  }
  co_return Result<std::string>(read.version);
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

asio::awaitable<void> runPodWatch(std::shared_ptr<const WatchTaskDeps> deps, CallContext watchCtx, std::string name) {
  const auto& log = logging::resource_watcher();
  log.log("Starting live Pod watch stream for context '{}'...", name);
  const auto started = std::chrono::system_clock::now();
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
  // Where the next stream starts: where the watch's own list or the last
  // stream ended; empty, the server reports every pod first.
  std::string from;
  // The next stream starts from a list of every pod: the first one, and
  // one after an event that could not be read.
  bool relist = true;
  // The first list may be the read the overview and the page share.
  bool first_list = true;
  bool wait_after_event = false;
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
    if (relist) {
      // After an event that could not be read, waited for like a failed
      // open: a server whose events keep failing is not listed over and over.
      if (wait_after_event) {
        co_await sleep_until_reached(*deps, name, delay.after_open_failure());
        wait_after_event = false;
        if (watchCtx.done()) continue;
      }
      std::optional<Result<std::string>> shared;
      if (first_list) shared = co_await take_shared_read(**client, watchCtx, *deps, name, debounce, started);
      first_list = false;
      if (!shared) shared = co_await list_pods(**client, watchCtx, *deps, name, debounce, started);
      auto listed = std::move(*shared);
      if (!listed) {
        if (watchCtx.done()) continue;
        note_open(*deps, name, &listed.error());
        const auto wait = delay.after_open_failure();
        log.log("Failed to list pods for the Pod watch: {} (retrying in {})", listed.error().text(),
                watcher::duration_text(wait));
        co_await sleep_until_reached(*deps, name, wait);
        continue;
      }
      note_open(*deps, name, nullptr);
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
    wait_after_event = relist;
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
