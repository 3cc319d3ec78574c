// Overview benchmark: "clusters.overview" of the engine on a cluster with
// 5,000 pods and 20 nodes, first (uncached) call, against the same ten
// requests fetched one after another by curl in the same run, and against
// curl of the two lists that carry the weight, pods and nodes, in the
// protobuf encoding the engine reads them in; kubectl reading the same two
// lists stands beside them. Every run starts cold: a fresh engine (so a fresh
// client and new connections) and a new connection for each curl. Targets:
// the overview within 1.3 times the slowest single list, which holds only
// when the ten run side by side, and within 1.3 times curl of the protobuf
// pods and nodes.
//
//   overview_bench ENVFILE [--pods N] [--nodes N] [--runs R] [--keep]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/client.hpp"
#include "support/cluster_env.hpp"
#include "testing/engine_process.hpp"

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using lumavane::CallContext;
using lumavane::kube::Client;
using lumavane::kube::ResourcePath;
namespace bench = lumavane::bench;

namespace {

// Everything namespaced that the benchmark creates, the pods and the warning event, lives in here,
// so cleanup() removes it all by deleting the namespace.
constexpr const char* kNamespace = "lumavane-bench-overview";
constexpr const char* kNodePrefix = "lumavane-bench-node-";

// The ten requests of one overview (all namespaces).
const std::vector<std::string> kPaths = {
    "/api/v1/nodes",
    "/api/v1/pods",
    "/api/v1/events?fieldSelector=type%3DWarning&limit=100",
    "/apis/metrics.k8s.io/v1beta1/nodes",
    "/apis/apps/v1/deployments",
    "/apis/apps/v1/statefulsets",
    "/apis/apps/v1/daemonsets",
    "/apis/apps/v1/replicasets",
    "/apis/batch/v1/jobs",
    "/apis/batch/v1/cronjobs",
};

// ensure_cluster() and cleanup() both derive names from the index alone, so the same index must
// give the same name in each. Index 3 gives "lumavane-bench-node-03"; from 100 on the number
// simply grows to three digits.
std::string node_name(int i) {
  char name[64];
  std::snprintf(name, sizeof(name), "%s%02d", kNodePrefix, i);
  return name;
}

// The kwok annotation marks the node as simulated, with no machine behind it. The NoSchedule taint
// keeps ordinary workloads off it; the pods made by pod() tolerate it. Room for 300 pods per node
// covers the default load, as 5,000 pods spread evenly over 20 nodes make 250 each.
bj::value node(const std::string& name) {
  return {
      {"apiVersion", "v1"},
      {"kind", "Node"},
      {"metadata",
       {{"name", name},
        {"annotations", {{"kwok.x-k8s.io/node", "fake"}}},
        {"labels", {{"node-role.kubernetes.io/bench", ""}}}}},
      {"spec", {{"taints", bj::array{{{"key", "lumavane.test/bench"}, {"value", "true"}, {"effect", "NoSchedule"}}}}}},
      {"status",
       {{"capacity", {{"cpu", "64"}, {"memory", "256Gi"}, {"pods", "300"}}},
        {"allocatable", {{"cpu", "63500m"}, {"memory", "250Gi"}, {"pods", "300"}}}}}};
}

// Handed to create_pods() as the builder of pod number `i`. Setting nodeName binds the pod without
// the scheduler, and a toleration with "Exists" and no key matches every taint, including the one
// node() sets. Index 17 gives "bench-00017" with shard "1". The warning event in ensure_cluster()
// names "bench-00000", so the two name formats must stay in step.
bj::value pod(int i, const std::string& node) {
  char name[32];
  std::snprintf(name, sizeof(name), "bench-%05d", i);
  auto container = [](const char* n, const char* image, int port) {
    return bj::object{
        {"name", n},
        {"image", image},
        {"ports", bj::array{bj::object{{"containerPort", port}, {"name", "http"}, {"protocol", "TCP"}}}},
        {"env", bj::array{bj::object{{"name", "MODE"}, {"value", "bench"}}}},
        {"resources",
         {{"requests", {{"cpu", "100m"}, {"memory", "128Mi"}}}, {"limits", {{"cpu", "500m"}, {"memory", "256Mi"}}}}}};
  };
  return {{"apiVersion", "v1"},
          {"kind", "Pod"},
          {"metadata", {{"name", name}, {"labels", {{"app", "bench"}, {"shard", std::to_string(i % 16)}}}}},
          {"spec",
           {{"nodeName", node},
            {"containers", bj::array{container("app", "registry.example/app:1.2.3", 8080),
                                     container("sidecar", "registry.example/sidecar:0.9.1", 9090)}},
            {"tolerations", bj::array{bj::object{{"operator", "Exists"}}}}}}};
}

// The defaults hold for whatever the command line leaves out. The engine path has no flag: it is
// fixed at build time.
struct Options {
  std::string env_file;
  std::string engine = LUMAVANE_ENGINE_BINARY;
  int pods = 5000;
  int nodes = 20;
  int runs = 5;
  bool keep = false;
};

// Used in the order setup(), measure(), cleanup(). The two coroutines share client_ and need a
// running io_context; measure() is plain blocking code that works through child processes, so
// nothing of client_ enters the timings.
class Bench {
 public:
  // The options are copied, but the environment is held by reference and must outlive this object.
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env) : o_(std::move(o)), env_(env) {}

  lumavane::kube::TransportConfig config() const {
    auto c = bench::admin_transport(env_);
    c.qps = 0;
    c.request_timeout = 60s;
    return c;
  }

  // The result becomes the exit code in main(), which goes on to measure() only on 0.
  asio::awaitable<int> setup() {
    auto c = Client::create(co_await asio::this_coro::executor, config());
    if (!c) co_return bench::fail("client: " + c.error().text());
    client_ = *c;
    co_return co_await ensure_cluster() ? 0 : 1;
  }

  // A failed delete is printed and the loop goes on, so one stubborn node does not leave the
  // others behind, and the exit code is not touched. With --keep everything stays, and the next
  // run's ensure_cluster() picks it up again.
  asio::awaitable<void> cleanup() {
    if (o_.keep) co_return;
    auto gone = co_await client_->async_delete(ctx(), ResourcePath::core("namespaces").named(kNamespace));
    if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());
    // Nodes belong to no namespace, so each needs its own delete. The range is the one
    // ensure_cluster() creates, which leaves the cluster's own nodes alone.
    for (int i = 0; i < extra_nodes(); ++i) {
      auto n = co_await client_->async_delete(ctx(), ResourcePath::core("nodes").named(node_name(i)));
      if (!n) std::fprintf(stderr, "cleanup: %s\n", n.error().text().c_str());
    }
  }

  // Each run takes its figures strictly one after another, so no measurement competes with another
  // for the API server. A failure ends the whole measurement, so the medians below always cover
  // complete runs.
  int measure() {
    std::vector<double> overview_ms, sum_ms, max_ms, sum11_ms, max11_ms, protobuf_ms, kubectl_ms;
    std::vector<double> per_list(kPaths.size(), 0);
    std::size_t pods_seen = 0, nodes_seen = 0;
    for (int r = 0; r < o_.runs; ++r) {
      for (bool http11 : {false, true}) {
        double sum = 0, slowest = 0;
        for (std::size_t i = 0; i < kPaths.size(); ++i) {
          double t = curl_once(kPaths[i], http11);
          if (t < 0) return bench::fail("curl failed for " + kPaths[i]);
          sum += t;
          slowest = std::max(slowest, t);
          // Adding a share per run builds the mean directly: with 5 runs, a 10 ms transfer adds 2
          // ms. Only the pass with curl's own protocol choice counts here.
          if (!http11) per_list[i] += t / o_.runs;
        }
        (http11 ? sum11_ms : sum_ms).push_back(sum);
        (http11 ? max11_ms : max_ms).push_back(slowest);
      }
      // The two transfers are added up, not overlapped: 80 ms for pods and 5 ms for nodes make 85
      // ms.
      double pb = 0;
      for (const char* path : {"/api/v1/pods", "/api/v1/nodes"}) {
        double t = bench::curl_get_ms(env_, path, false, nullptr, "application/vnd.kubernetes.protobuf");
        if (t < 0) return bench::fail(std::string("curl of the protobuf list failed for ") + path);
        pb += t;
      }
      protobuf_ms.push_back(pb);
      double k = kubectl_once();
      if (k < 0) return bench::fail("kubectl failed");
      kubectl_ms.push_back(k);
      // Each run overwrites the two counts, so the "cluster:" line shows what the last overview
      // reported.
      double took = overview_once(pods_seen, nodes_seen);
      if (took < 0) return 1;
      overview_ms.push_back(took);
    }
    // The faster of curl's own choice (HTTP/2 when offered) and HTTP/1.1 is the bar.
    const double slowest = std::min(bench::median(max_ms), bench::median(max11_ms));
    // Chosen separately from `slowest`, so the two bars may come from different protocols.
    const double sum = std::min(bench::median(sum_ms), bench::median(sum11_ms));
    const double overview = bench::median(overview_ms);
    std::printf("cluster: %zu pods, %zu nodes\n", pods_seen, nodes_seen);
    std::printf("curl, mean per list:   ");
    for (std::size_t i = 0; i < kPaths.size(); ++i)
      std::printf("%s %.1f ms%s", kPaths[i].c_str(), per_list[i], i + 1 < kPaths.size() ? ", " : "\n");
    std::printf("curl, sum of ten:      median %7.1f ms  (runs: %s; HTTP/1.1 %s)\n", sum,
                bench::join(sum_ms, "%.1f").c_str(), bench::join(sum11_ms, "%.1f").c_str());
    std::printf("curl, slowest list:    median %7.1f ms  (runs: %s; HTTP/1.1 %s)\n", slowest,
                bench::join(max_ms, "%.1f").c_str(), bench::join(max11_ms, "%.1f").c_str());
    std::printf("clusters.overview:     median %7.1f ms  (runs: %s)\n", overview,
                bench::join(overview_ms, "%.1f").c_str());
    const double protobuf = bench::median(protobuf_ms), kubectl = bench::median(kubectl_ms);
    std::printf("curl, protobuf pods + nodes: median %7.1f ms  (runs: %s)\n", protobuf,
                bench::join(protobuf_ms, "%.1f").c_str());
    std::printf("kubectl get pods -A + nodes -o json: median %7.1f ms  (runs: %s)\n", kubectl,
                bench::join(kubectl_ms, "%.1f").c_str());
    // With a slowest list of 100 ms, an overview of 125 ms gives 1.25 and meets the target; 140 ms
    // gives 1.40 and misses it. The ratios to the sum and to kubectl are printed for comparison
    // and decide nothing.
    const double ratio = overview / slowest, vs_protobuf = overview / protobuf;
    std::printf("ratio overview/slowest list: %.2f (target <= 1.30): %s; overview/sum: %.2f\n", ratio,
                ratio <= 1.3 ? "met" : "MISSED", overview / sum);
    std::printf("ratio overview/curl protobuf pods + nodes: %.2f (target <= 1.30): %s; overview/kubectl: %.2f\n",
                vs_protobuf, vs_protobuf <= 1.3 ? "met" : "MISSED", overview / kubectl);
    return ratio <= 1.3 && vs_protobuf <= 1.3 ? 0 : 1;
  }

 private:
  // Built anew for each request, so the 60 s are counted per call and not over the thousands of
  // calls of a setup.
  static CallContext ctx() { return CallContext::with_timeout(60s); }
  // --nodes is a total that includes the environment's own nodes: 20 wanted with 3 present makes
  // 17, and 3 wanted with 5 present makes 0. The cast to int comes before the subtraction because
  // an unsigned difference would wrap round instead of going negative.
  int extra_nodes() const { return std::max(0, o_.nodes - static_cast<int>(env_.nodes().size())); }

  // curl's own time for the whole transfer (connection and TLS included).
  double curl_once(const std::string& path, bool http11) const { return bench::curl_get_ms(env_, path, http11); }

  // kubectl reading the overview's two large lists, as a user would ask.
  double kubectl_once() const {
    // The time includes starting the shell and both kubectl processes. The && makes a failure of
    // either command show in the exit status, which is returned as -1.
    const auto started = std::chrono::steady_clock::now();
    const std::string cmd = "kubectl --kubeconfig " + bench::quoted(env_.kubeconfig_admin()) +
                            " get pods -A -o json > /dev/null && kubectl --kubeconfig " +
                            bench::quoted(env_.kubeconfig_admin()) + " get nodes -o json > /dev/null";
    if (std::system(cmd.c_str()) != 0) return -1;
    return bench::ms_since(started);
  }

  // A fresh engine on the admin kubeconfig; the time from sending the
  // request to reading its reply.
  double overview_once(std::size_t& pods, std::size_t& nodes) const {
    lumavane::engine::testing::EngineProcess engine({o_.engine, {"--kubeconfig", env_.kubeconfig_admin()}, false});
    // The reply with `id`; notification lines of the watchers come in between.
    auto reply_to = [&engine](int id, std::chrono::seconds limit) -> std::optional<std::string> {
      const auto until = std::chrono::steady_clock::now() + limit;
      for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::seconds>(until - std::chrono::steady_clock::now());
        // The remaining time is cut to whole seconds and raised to at least one, so 0.4 s left
        // still waits 1 s; the limit can be overrun by about that much.
        auto line = engine.read_line(std::max(left, std::chrono::seconds(1)));
        if (!line) return line;
        boost::system::error_code ec;
        auto v = bj::parse(*line, ec);
        // Lines that are not JSON, not an object or carry another id are skipped.
        const auto* o = ec ? nullptr : v.if_object();
        if (o && o->contains("id") && o->at("id") == bj::value(id)) return line;
        // Checked after each skipped line too, so a steady stream of notifications cannot keep the
        // loop going past the limit.
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      }
    };
    // The handshake is answered before the clock starts, so engine start-up stays out of the
    // figure.
    if (!engine.send(R"({"jsonrpc":"2.0","id":1,"method":"handshake","params":{}})"
                     "\n") ||
        !reply_to(1, 10s)) {
      // The comma drops the value of fail() and returns -1, the mark by which measure() knows a
      // failure.
      return bench::fail("engine did not start"), -1;
    }
    const auto started = std::chrono::steady_clock::now();
    engine.send(R"({"jsonrpc":"2.0","id":2,"method":"clusters.overview","params":{"contextName":""}})"
                "\n");
    auto line = reply_to(2, 120s);
    // Taken before the engine is shut down, so its exit is not counted.
    const double took = bench::ms_since(started);
    engine.close_stdin();
    engine.wait(10s);
    if (!line) return bench::fail("no overview reply"), -1;
    // Cannot fail on the syntax or the type: reply_to() returns only lines it has parsed as an
    // object.
    auto reply = bj::parse(*line).as_object();
    if (!reply.contains("result")) return bench::fail("overview failed: " + *line), -1;
    pods = static_cast<std::size_t>(reply.at("result").at("totalPods").as_int64());
    nodes = static_cast<std::size_t>(reply.at("result").at("totalNodes").as_int64());
    return took;
  }

  // Can be repeated on a cluster that is already filled, since objects that exist count as made.
  // The order matters: pods name their node directly, so nodes come first, and the namespace must
  // exist before the event and the pods in it.
  asio::awaitable<bool> ensure_cluster() {
    for (int i = 0; i < extra_nodes(); ++i) {
      auto made = co_await client_->async_create(ctx(), ResourcePath::core("nodes"), node(node_name(i)));
      if (!made && !lumavane::kube::is_already_exists(made.error())) {
        bench::fail("node: " + made.error().text());
        co_return false;
      }
    }
    // Pods are spread over the environment's own nodes as well as the added ones.
    std::vector<std::string> nodes = env_.nodes();
    for (int i = 0; i < extra_nodes(); ++i) nodes.push_back(node_name(i));

    if (!co_await bench::ensure_namespace(*client_, kNamespace)) co_return false;
    // One warning, so the overview's warning list needs no second request.
    bj::value warning = {{"apiVersion", "v1"},
                         {"kind", "Event"},
                         {"metadata", {{"name", "bench.warning"}}},
                         {"type", "Warning"},
                         {"reason", "BackOff"},
                         {"message", "bench"},
                         {"involvedObject", {{"kind", "Pod"}, {"name", "bench-00000"}, {"namespace", kNamespace}}}};
    auto event = co_await client_->async_create(ctx(), ResourcePath::core("events").in(kNamespace), warning);
    if (!event && !lumavane::kube::is_already_exists(event.error())) {
      bench::fail("event: " + event.error().text());
      co_return false;
    }

    // Two questions in one value: an empty result means the check itself failed, while its content
    // tells whether pods are lacking. If so, create_pods() is given the full count, not just the
    // gap.
    auto missing = co_await bench::pods_missing(*client_, kNamespace, o_.pods);
    if (!missing) co_return false;
    if (*missing) {
      auto started = std::chrono::steady_clock::now();
      if (!co_await bench::create_pods(*client_, kNamespace, o_.pods, nodes, pod)) co_return false;
      std::printf("created %d pods on %zu nodes in %.1f s\n", o_.pods, nodes.size(), bench::ms_since(started) / 1000);
    }
    // Also waited for when no pod had to be created, as pods kept from an earlier run may not be
    // Running yet.
    if (!co_await bench::wait_running(*client_, kNamespace)) {
      bench::fail("pods did not all become Running");
      co_return false;
    }
    co_return true;
  }

  Options o_;
  const lumavane::test_cluster::ClusterEnv& env_;
  std::shared_ptr<Client> client_;
};

}  // namespace

// Exits with 0 when both targets are met, 1 on a miss or a failure, and 2 when the cluster cannot
// be used.
int main(int argc, char** argv) {
  bench::set_program_name("overview_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file, {{"--pods", &o.pods}, {"--nodes", &o.nodes}, {"--runs", &o.runs}},
                    {{"--keep", &o.keep}});
  // At least one run is needed for the medians to have a sample.
  if (o.env_file.empty() || o.pods < 1 || o.runs < 1 || o.nodes < 1) {
    return bench::usage(std::string("overview_bench ENVFILE [--pods N] [--nodes N] [--runs R] [--keep]") +
                        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  asio::io_context io;
  Bench bench(o, env);
  // co_spawn only queues the coroutine; run() carries it to its end, so get() finds the result
  // ready and rethrows an exception, if there was one.
  auto ready = asio::co_spawn(io, bench.setup(), asio::use_future);
  io.run();
  int rc = ready.get();
  if (rc == 0) rc = bench.measure();
  // A run() that ran out of work leaves the context stopped. Without restart() the next run()
  // would return at once and cleaned.get() would wait forever.
  io.restart();
  auto cleaned = asio::co_spawn(io, bench.cleanup(), asio::use_future);
  io.run();
  cleaned.get();
  return rc;
}
