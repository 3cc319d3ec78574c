// Live pod notifications through the real engine against the local test
// cluster: the latency from a pod change on the API server to its
// "pods.changed" line on the engine's standard output, and the rate the
// engine sustains when the cluster changes 1,000 pods per second, with every
// change counted on standard output.
//
// Each change is a label update of an existing, running pod (one MODIFIED
// event); the label carries a sequence number, so a lost notification is a
// number that never shows up. Targets: median latency under 100 ms; at the
// offered rate no change lost.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "kube/rest/client.hpp"
#include "kube/transport/testing/test_server.hpp"
#include "support/cluster_env.hpp"
#include "testing/notification_session.hpp"

namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using lumavane::CallContext;
using lumavane::engine::testing::member;
using lumavane::engine::testing::NotificationSession;
using lumavane::engine::testing::text_is;
using lumavane::kube::Client;
using lumavane::kube::ResourcePath;
using Clock = std::chrono::steady_clock;
namespace bench = lumavane::bench;

// The whole namespace is deleted before and after a run, so nothing else may live in it. The
// synthetic pods carry the same name, because seq_of drops pods of other namespaces.
constexpr const char* kNamespace = "lumavane-bench-notify";

struct Options {
  std::string env_file;
  int pods = 200;
  int samples = 100;
  int rate = 1000;
  int seconds = 10;
  int workers = 64;  // updates in flight at most; below --pods, so one pod never has two
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy and picks one sample without interpolating: of 100 values, 0.5 takes index
// 50, and 1.0 would give 100, which is cut to 99, the maximum. The vector must not be empty, since
// size() - 1 would wrap around.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

CallContext ctx() { return CallContext::with_timeout(30s); }

// Suspends only the calling coroutine. A thread sleep here would also hold up every other update
// in flight on the loop.
asio::awaitable<void> sleep_for(Clock::duration d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

// The label value of a pods.changed for a pod of the bench, or "".
std::string seq_of(const bj::value& p) {
  // A pod of another namespace gives "", which matches none of the values looked for: "0", "lat-",
  // "r-" or "s-".
  if (!text_is(member(p, "pod", "namespace"), kNamespace)) return "";
  const auto& seq = member(p, "pod", "labels", "seq");
  return seq.is_string() ? std::string(seq.get_string()) : "";
}

// Built outside the coroutines: GCC 12 mishandles braced JSON with string
// literals inside a coroutine body.
bj::value namespace_object() { return {{"metadata", {{"name", kNamespace}}}}; }

// Naming the node in the spec leaves the scheduler out. The label starts at "0", the value run()
// waits for before it measures.
bj::value pod_object(int i, const std::string& node) {
  return {{"apiVersion", "v1"},
          {"kind", "Pod"},
          {"metadata", {{"name", "notify-" + std::to_string(i)}, {"labels", {{"seq", "0"}}}}},
          {"spec",
           {{"nodeName", node},
            {"containers", bj::array{bj::object{{"name", "app"}, {"image", "registry.example/app:1"}}}}}}};
}

bj::object seq_labels(const std::string& seq) { return {{"seq", seq}}; }

// The same engine against an in-process API server whose pod watch sends
// `total` MODIFIED events at `rate` per second (0: as fast as it can write),
// in chunks every 10 ms: what the engine itself sustains, apart from what
// the local API server can write.
struct SyntheticRun {
  int total = 0;
  // Distinct sequence numbers, so a change reported twice counts once.
  std::size_t seen = 0;
  double offered_s = 0, span_s = 0;
};

// The names repeat every 500 events while the label stays unique: event 1234 is pod synthetic-234
// with label s-1234.
bj::value synthetic_pod(int i) {
  return {{"kind", "Pod"},
          {"apiVersion", "v1"},
          {"metadata",
           {{"name", "synthetic-" + std::to_string(i % 500)},
            {"namespace", kNamespace},
            {"labels", {{"seq", "s-" + std::to_string(i)}}}}},
          {"spec", {{"nodeName", "kwok-node-0"}, {"containers", bj::array{bj::object{{"name", "app"}}}}}},
          {"status", {{"phase", "Running"}}}};
}

// Serializes every event before the server starts, so building JSON does not slow the stream, then
// counts which labels come out of an engine pointed at that server.
SyntheticRun synthetic_run(int total, int rate) {
  namespace kt = lumavane::kube::testing;
  std::vector<std::string> chunks;
  // At 1,000 per second this is 10 events for each 10 ms chunk. The lower bound of 1 matters below
  // 100 per second, where the integer division gives 0 and the modulo below would divide by zero.
  const int per_chunk = rate > 0 ? std::max(1, rate / 100) : total;
  std::string chunk;
  for (int i = 0; i < total; ++i) {
    chunk += bj::serialize(bj::object{{"type", "MODIFIED"}, {"object", synthetic_pod(i)}}) + "\n";
    // The second condition flushes a short last chunk: 25 events at 10 per chunk make 10, 10 and
    // 5. clear() is needed because a moved-from string has no specified content.
    if ((i + 1) % per_chunk == 0 || i + 1 == total) chunks.push_back(std::move(chunk)), chunk.clear();
  }
  std::atomic<int> pod_watches{0};
  // Clock ticks at which the pod stream was requested; 0 means that it never was. Atomic because
  // the handler writes it while this function is waiting on the engine.
  std::atomic<long long> first_sent{0};
  kt::TestServer server({false, "", "", ""}, [&](const kt::RecordedRequest& r) {
    kt::TestResponse answer;
    answer.headers = {{"Content-Type", "application/json"}};
    // The counter goes up only when the path matches, so other requests do not use up the one
    // stream with events. A reopened pod watch gets nothing, so a resend cannot hide a loss.
    if (r.target.rfind("/api/v1/pods?", 0) == 0 && ++pod_watches == 1) {
      first_sent = Clock::now().time_since_epoch().count();
      answer.chunks = chunks;
      answer.chunk_delay = rate > 0 ? 10ms : 0ms;
    } else {
      answer.delay = 120s;  // the event watch and any later stream stay quiet
      answer.chunks = {""};
    }
    return answer;
  });
  const auto config =
      (std::filesystem::temp_directory_path() / ("notify-bench-synthetic-" + std::to_string(::getpid()) + ".yaml"))
          .string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the engine reads it.
  std::ofstream(config) << "apiVersion: v1\nkind: Config\nclusters:\n- name: synthetic\n  cluster:\n    server: "
                           "http://127.0.0.1:"
                        << server.port()
                        << "\ncontexts:\n- name: synthetic\n  context:\n    cluster: synthetic\n    user: nobody\n"
                           "users:\n- name: nobody\n  user: {}\ncurrent-context: synthetic\n";
  SyntheticRun run;
  run.total = total;
  {
    // Scoped to this block so that the session is gone before its kubeconfig is removed.
    NotificationSession engine({"--kubeconfig", config});
    const auto until = Clock::now() + 120s;
    // With 10,000 events this is "s-9999". If that very one is lost, the wait below runs to its
    // full two minutes and the count still follows.
    auto is_last = [&](const bj::value& p) { return seq_of(p) == "s-" + std::to_string(total - 1); };
    auto last = engine.wait_for("pods.changed", is_last,
                                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
    // Late ones would still count: give the rest a moment.
    std::this_thread::sleep_for(500ms);
    std::set<std::string> seen;
    std::optional<Clock::time_point> first_at, last_at;
    for (const auto& n : engine.notifications()) {
      if (n.method != "pods.changed") continue;
      auto seq = seq_of(n.params);
      // insert() reports false for a label already seen, so a repeat moves neither the count nor
      // the time span.
      if (seq.rfind("s-", 0) != 0 || !seen.insert(seq).second) continue;
      if (!first_at) first_at = n.at;
      last_at = n.at;
    }
    run.seen = seen.size();
    if (first_at && last_at) run.span_s = ms(*last_at - *first_at) / 1000;
    if (last && first_sent) {
      run.offered_s = ms(last->at - Clock::time_point(Clock::duration(first_sent.load()))) / 1000;
    }
  }
  std::filesystem::remove(config);
  return run;
}

// The rate is printed as 0 when the span is 0, as with no notification or a single one.
void print_synthetic(const char* what, const SyntheticRun& r) {
  std::printf("%s: %zu of %d changes on stdout over %.2f s = %.0f notifications/s; lost %d\n", what, r.seen, r.total,
              r.span_s, r.span_s > 0 ? static_cast<double>(r.seen) / r.span_s : 0.0,
              r.total - static_cast<int>(r.seen));
}

// The coroutines share pods_ and the counters in run() without locks, so they must all run on one
// thread. make_pods() has to succeed before update() is called, as it fills the list that update()
// indexes.
class Bench {
 public:
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env) : o_(std::move(o)), env_(env) {}

  // Phases run in order: create pods, wait for the engine to know them, measure latency, then
  // rate, then the synthetic server. An early failure leaves the namespace behind; the next run's
  // make_pods() deletes it.
  asio::awaitable<int> run() {
    auto made = Client::create(co_await asio::this_coro::executor, config());
    if (!made) co_return bench::fail("client: " + made.error().text());
    client_ = *made;
    if (!co_await make_pods()) co_return 1;

    NotificationSession engine({"--kubeconfig", env_.kubeconfig_admin()});
    if (!engine.handshake()) co_return bench::fail("no handshake");
    // The first stream reports every pod as added; wait until it has.
    const auto until = Clock::now() + 60s;
    // Without this wait the initial reports would still be arriving during the latency samples and
    // would delay them.
    while (engine.matching("pods.changed", [](const bj::value& p) { return seq_of(p) == "0"; }).size() <
           static_cast<std::size_t>(o_.pods)) {
      if (Clock::now() > until) co_return bench::fail("the engine never reported the bench's pods");
      co_await sleep_for(50ms);
    }

    // Latency: one change at a time.
    std::vector<double> from_send, from_reply;
    for (int k = 0; k < o_.samples; ++k) {
      const std::string seq = "lat-" + std::to_string(k);
      const auto sent = Clock::now();
      if (!co_await update(k % o_.pods, seq)) co_return bench::fail("update failed");
      const auto replied = Clock::now();
      // Blocks the loop itself, which costs nothing here because no update is in flight.
      auto seen = engine.wait_for(
          "pods.changed", [&](const bj::value& p) { return seq_of(p) == seq; }, 10s);
      if (!seen) co_return bench::fail("no notification for " + seq);
      from_send.push_back(ms(seen->at - sent));
      // Can be negative: the notification may reach standard output before the API server's answer
      // reaches this client.
      from_reply.push_back(ms(seen->at - replied));
      co_await sleep_for(20ms);
    }

    // Rate: changes offered at a fixed pace by many updates in flight.
    const int total = o_.rate * o_.seconds;
    // Notifications before this index belong to the earlier phases and are skipped in the count
    // below.
    const auto mark = engine.notification_count();
    const auto start = Clock::now();
    int next = 0, running = 0, failures = 0;
    std::vector<Clock::time_point> sent_at(static_cast<std::size_t>(total));
    // The workers use this lambda and the locals of run() by reference, so run() must not leave
    // this scope until running is back to 0.
    auto worker = [&]() -> asio::awaitable<void> {
      while (next < total) {
        // No co_await lies between the check and the increment, so two workers cannot take the
        // same number.
        const int i = next++;
        // Counted from the common start, not from the previous send, so delays do not add up and a
        // late worker sends at once. Change 2,500 at 1,000 per second is due after 2.5 s. The LL
        // keeps the product out of int, which it would overflow.
        const auto due = start + std::chrono::microseconds(1'000'000LL * i / o_.rate);
        if (due > Clock::now()) co_await sleep_for(due - Clock::now());
        // The actual send time, not the due time, so waiting for a free worker is not counted as
        // lag.
        sent_at[static_cast<std::size_t>(i)] = Clock::now();
        if (!co_await update(i % o_.pods, "r-" + std::to_string(i))) ++failures;
      }
      --running;
    };
    for (int w = 0; w < o_.workers; ++w) {
      // Raised before the spawn, not inside the worker, so the wait below cannot find 0 while
      // workers have yet to start.
      ++running;
      asio::co_spawn(co_await asio::this_coro::executor, worker(), asio::detached);
    }
    while (running > 0) co_await sleep_for(5ms);
    const double offered_s = ms(Clock::now() - start) / 1000;

    // Settled: nothing new for 3 s.
    auto last_count = engine.notification_count();
    auto last_change = Clock::now();
    // Every new notification restarts the 3 s, whatever its method or namespace.
    while (Clock::now() - last_change < 3s) {
      co_await sleep_for(100ms);
      if (engine.notification_count() != last_count) {
        last_count = engine.notification_count();
        last_change = Clock::now();
      }
    }
    auto all = engine.notifications();
    std::set<std::string> seen;
    std::optional<Clock::time_point> first, last;
    std::vector<double> lag;
    for (std::size_t i = mark; i < all.size(); ++i) {
      if (all[i].method != "pods.changed") continue;
      auto seq = seq_of(all[i].params);
      if (seq.rfind("r-", 0) != 0 || !seen.insert(seq).second) continue;
      if (!first) first = all[i].at;
      last = all[i].at;
      // "r-4711" gives 4711, the index under which the worker stored its send time.
      lag.push_back(ms(all[i].at - sent_at[static_cast<std::size_t>(std::stoi(seq.substr(2)))]));
    }
    const int delivered = total - failures;
    // Failed updates are not expected on standard output: of 10,000 changes with 3 failed and
    // 9,990 seen, 7 are lost.
    const int lost = delivered - static_cast<int>(seen.size());
    const double span_s = first && last ? ms(*last - *first) / 1000 : 0;

    std::printf("pods: %d, latency samples: %d\n", o_.pods, o_.samples);
    std::printf("latency, update sent -> pods.changed on stdout:  median %6.1f ms  p95 %6.1f ms  max %6.1f ms\n",
                percentile(from_send, 0.5), percentile(from_send, 0.95), percentile(from_send, 1.0));
    std::printf("latency, update answered -> pods.changed:        median %6.1f ms  p95 %6.1f ms  max %6.1f ms\n",
                percentile(from_reply, 0.5), percentile(from_reply, 0.95), percentile(from_reply, 1.0));
    std::printf("updates in flight at most: %d\n", o_.workers);
    std::printf("offered: %d changes in %.2f s = %.0f/s (target %d/s), %d updates failed\n", total, offered_s,
                total / offered_s, o_.rate, failures);
    std::printf("stdout: %zu of %d changes seen over %.2f s = %.0f notifications/s; lost %d\n", seen.size(), delivered,
                span_s, span_s > 0 ? static_cast<double>(seen.size()) / span_s : 0.0, lost);
    if (!lag.empty()) {
      std::printf("under load, update sent -> stdout:              median %6.1f ms  p95 %6.1f ms  max %6.1f ms\n",
                  percentile(lag, 0.5), percentile(lag, 0.95), percentile(lag, 1.0));
    }
    // A stream the API server closed (a watcher too slow for its buffer)
    // comes back with the current state only: changes in between are lost.
    const auto log = engine.process().log();
    std::size_t reopened = 0;
    // Matches the engine's log by its wording; if that message changes, this count drops to 0
    // without an error.
    for (auto at = log.find("Pod watch channel closed"); at != std::string::npos;
         at = log.find("Pod watch channel closed", at + 1)) {
      ++reopened;
    }
    std::printf("pod watch streams closed and reopened meanwhile: %zu\n", reopened);
    const bool latency_met = percentile(from_send, 0.5) < 100;
    std::printf("median latency < 100 ms: %s; no loss at the offered rate: %s\n", latency_met ? "met" : "MISSED",
                lost == 0 ? "met" : "MISSED");

    auto gone = co_await client_->async_delete(ctx(), ResourcePath::core("namespaces").named(kNamespace));
    if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());

    const auto paced = synthetic_run(total, o_.rate);
    print_synthetic(("synthetic API server at " + std::to_string(o_.rate) + "/s").c_str(), paced);
    // Printed for comparison only; the exit code depends on the paced run.
    const auto flat_out = synthetic_run(total, 0);
    print_synthetic("synthetic API server, all at once", flat_out);
    const bool synthetic_met = paced.seen == static_cast<std::size_t>(total);
    std::printf("no loss at %d/s from the synthetic server: %s\n", o_.rate, synthetic_met ? "met" : "MISSED");
    co_return latency_met&& lost == 0 && synthetic_met ? 0 : 1;
  }

 private:
  lumavane::kube::TransportConfig config() const {
    auto c = bench::admin_transport(env_);
    c.qps = 0;
    c.request_timeout = 30s;
    return c;
  }

  // A label update of pod `i` from its last known state.
  asio::awaitable<bool> update(int i, std::string seq) {
    // The reference stays valid across the co_await because pods_ is not resized after
    // make_pods(). Two updates of one pod must not overlap: both would send the same
    // resourceVersion and the later one would be refused as a conflict.
    auto& object = pods_[static_cast<std::size_t>(i)];
    // Changed on a copy, so a failed update leaves the stored state as it was.
    bj::value changed = object;
    changed.at("metadata").as_object()["labels"] = seq_labels(seq);
    auto path =
        ResourcePath::core("pods").in(kNamespace).named(std::string(object.at("metadata").at("name").as_string()));
    auto r = co_await client_->async_update(ctx(), path, changed);
    if (!r) {
      std::fprintf(stderr, "update: %s\n", r.error().text().c_str());
      co_return false;
    }
    // The answer carries the new resourceVersion, which the next update of this pod has to send.
    object = std::move(*r);
    co_return true;
  }

  asio::awaitable<bool> make_pods() {
    auto ns_path = ResourcePath::core("namespaces");
    (void)co_await client_->async_delete(ctx(), ns_path.named(kNamespace));
    // Creation is refused while the old namespace is terminating, so it is retried for about two
    // minutes. If it never succeeds, the error shows when the first pod is created.
    for (int i = 0; i < 600; ++i) {  // a deleted namespace takes a while to go
      auto ns_object = namespace_object();
      auto made = co_await client_->async_create(ctx(), ns_path, ns_object);
      if (made) break;
      co_await sleep_for(200ms);
    }
    // Kubernetes refuses pods in a namespace until its default service account exists, and that is
    // created shortly after the namespace.
    auto account = ResourcePath::core("serviceaccounts").in(kNamespace).named("default");
    for (int i = 0; i < 300 && !(co_await client_->async_get(ctx(), account)); ++i) co_await sleep_for(100ms);

    auto nodes = env_.nodes();
    if (nodes.empty()) nodes.push_back("kwok-node-0");
    for (int i = 0; i < o_.pods; ++i) {
      bj::value pod = pod_object(i, nodes[static_cast<std::size_t>(i) % nodes.size()]);
      auto path = ResourcePath::core("pods").in(kNamespace);
      auto r = co_await client_->async_create(ctx(), path, pod);
      if (!r) {
        bench::fail("create: " + r.error().text());
        co_return false;
      }
    }
    // Running and left alone: KWOK has written their status.
    (void)co_await bench::wait_running(*client_, kNamespace);
    // A status written after the list below would make the stored resourceVersion stale and the
    // first update of that pod fail.
    co_await sleep_for(2s);
    auto listed = co_await client_->async_list(ctx(), ResourcePath::core("pods").in(kNamespace));
    if (!listed) {
      bench::fail("list: " + listed.error().text());
      co_return false;
    }
    pods_.clear();
    for (auto& item : listed->at("items").as_array()) pods_.push_back(item);
    // Sorted as text, so notify-10 comes before notify-2 and pods_[i] need not be notify-i.
    // update() therefore takes the name from the object.
    std::sort(pods_.begin(), pods_.end(), [](const bj::value& a, const bj::value& b) {
      return a.at("metadata").at("name").as_string() < b.at("metadata").at("name").as_string();
    });
    // update() is called with indexes up to o_.pods - 1, so a shorter list would be read past its
    // end.
    if (pods_.size() != static_cast<std::size_t>(o_.pods)) {
      bench::fail("expected " + std::to_string(o_.pods) + " pods, found " + std::to_string(pods_.size()));
      co_return false;
    }
    co_return true;
  }

  Options o_;
  const lumavane::test_cluster::ClusterEnv& env_;
  std::shared_ptr<Client> client_;
  // The last state the API server returned for each pod, replaced after each successful update.
  std::vector<bj::value> pods_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("notifications_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file,
                    {{"--pods", &o.pods},
                     {"--samples", &o.samples},
                     {"--rate", &o.rate},
                     {"--seconds", &o.seconds},
                     {"--workers", &o.workers}});
  // The lower bounds also protect the arithmetic: pods is a modulus, rate a divisor, and
  // percentile() needs at least one sample.
  if (o.env_file.empty() || o.pods < 1 || o.samples < 1 || o.rate < 1 || o.seconds < 1 || o.workers < 1 ||
      o.workers >= o.pods) {
    return bench::usage(
        std::string("notifications_bench ENVFILE [--pods N] [--samples N] [--rate R] [--seconds S] [--workers W]") +
        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  // Holds a reference to env, and its coroutine uses the object itself, so both must live until
  // run_on_loop returns.
  Bench bench(o, env);
  return bench::run_on_loop(bench.run());
}
