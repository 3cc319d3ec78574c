/*
 * Alternates between reading the target pod and watching it until the session's lifetime context
 * is done or the pod is found gone. The read settles the pod's present state and gives the version
 * the watch starts from; the watch then reports changes until it ends, and the loop reads again.
 * Errors other than not-found only delay the next round.
 */
#include "cluster/portforward/pod_watch.hpp"

#include <algorithm>
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "calls/bounded.hpp"
#include "cluster/portforward/targets.hpp"
#include "cluster/summary/fields.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::portforward {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

constexpr auto kFirstPause = 1s;
constexpr auto kLongestPause = 30s;
constexpr auto kReadLimit = 10s;
// The server ends each watch after this; it is then opened again.
constexpr std::int64_t kWatchSeconds = 300;

// Returns early when the context is done, so a stop need not sit out a 30 s pause. as_tuple turns
// the cancelled timer's error into a value instead of an exception.
asio::awaitable<void> pause(const CallContext& ctx, std::chrono::seconds d) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await (timer.async_wait(asio::as_tuple(asio::use_awaitable)) || async_wait_done(ctx));
}

}  // namespace

asio::awaitable<void> async_watch_target_pod(std::shared_ptr<Session> session, std::shared_ptr<kube::Client> client,
                                             std::string ns, std::string pod, std::string uid) {
  const auto& ctx = session->lifetime();
  auto wait = kFirstPause;
  while (!ctx.done()) {
    auto read = co_await client->async_get(ctx.child(kReadLimit), kube::ResourcePath::core("pods").in(ns).named(pod));
    // Comes before the error check, so a read cut short by the stop is not taken for a cluster
    // failure.
    if (ctx.done()) co_return;
    if (!read) {
      if (kube::is_not_found(read.error())) {
        co_await session->async_fail("pod " + pod + " is gone");
        co_return;
      }
      co_await pause(ctx, wait);
      // Reads that keep failing wait 1, 2, 4, 8, 16 and then 30 s each time.
      wait = std::min<std::chrono::seconds>(wait * 2, kLongestPause);
      continue;
    }
    // An empty uid is filled once; later events are matched against it.
    if (uid.empty()) uid = summary::string_at(*read, {"metadata", "uid"});
    if (auto why = pod_gone_reason(*read, uid)) {
      co_await session->async_fail(*why);
      co_return;
    }
    wait = kFirstPause;

    kube::ListOptions options;
    options.field_selector = "metadata.name=" + pod;
    // Starting at the version just read delivers changes made between the read and the watch.
    options.resource_version = summary::string_at(*read, {"metadata", "resourceVersion"});
    options.timeout_seconds = kWatchSeconds;
    auto watch = co_await client->async_watch(ctx, kube::ResourcePath::core("pods").in(ns), std::move(options));
    if (!watch) {
      if (ctx.done()) co_return;
      co_await pause(ctx, wait);
      wait = std::min<std::chrono::seconds>(wait * 2, kLongestPause);
      continue;
    }
    for (;;) {
      auto event = co_await watch->async_next();
      if (!event || !*event || (*event)->type == "ERROR") break;
      const auto& object = (*event)->object;
      // A pod recreated under the same name has another uid, and its events say nothing about the
      // target.
      if (summary::string_at(object, {"metadata", "uid"}) != uid) continue;
      if ((*event)->type == "DELETED") {
        co_await session->async_fail("pod " + pod + " is gone");
        co_return;
      }
      if (auto why = pod_gone_reason(object, uid)) {
        co_await session->async_fail(*why);
        co_return;
      }
    }
    // Read the pod again before the next watch: an event may have been missed.
  }
}

}  // namespace lumavane::cluster::portforward
