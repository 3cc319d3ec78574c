// "pods.list" for every namespace on 10,000 pods of the local test cluster,
// through the real engine, against curl fetching the same list to /dev/null
// and `kubectl get pods -A -o json` to /dev/null, in the same run. Each run of
// each starts cold: the engine is a new process (its first call opens the
// connection), curl and kubectl are new processes. The engine's figure is
// the time from writing the request to reading the last byte of the reply;
// its peak resident memory (VmHWM) is read after the call and set against
// the size of the reply.
//
//   pods_list_bench ENVFILE [--pods N] [--runs R] [--keep] [--pages]
//
// curl is measured twice: the JSON list and the protobuf list, which is what
// the engine reads. The JSON path as it was (pages of 5,000 read as JSON,
// rows from JSON) runs in this process beside the operation as it is. With
// --pages, the protobuf list is also read in this process at several page
// sizes, items counted only, for the server's cost per page size.
//
// Targets: engine median at most 1.3 times curl's of the protobuf list and
// below kubectl's; peak resident memory at most 3 times the protobuf list.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/summary/pod_summary.hpp"
#include "cluster/workloads/pods.hpp"
#include "json/write.hpp"
#include "kube/rest/client.hpp"
#include "support/cluster_env.hpp"
#include "testing/engine_process.hpp"
#include "testing/scoped_home.hpp"

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using lumavane::CallContext;
using lumavane::kube::Client;
using lumavane::kube::ResourcePath;
namespace bench = lumavane::bench;

namespace {

constexpr const char* kNamespace = "lumavane-bench-workloads";

bj::value pod(int i, const std::string& node) { return bench::app_pod(i, node, "pods.list benchmark", false); }

struct Options {
  std::string env_file;
  int pods = 10000;
  int runs = 5;
  bool keep = false;
  bool pages = false;
};

struct EngineRun {
  double ms = -1;
  std::size_t reply_bytes = 0;
  long peak_rss_kb = 0;
  long rss_before_kb = 0;
  std::size_t rows = 0;
};

class Bench {
 public:
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env) : o_(std::move(o)), env_(env) {}

  asio::awaitable<int> run() {
    auto ex = co_await asio::this_coro::executor;
    auto setup = Client::create(ex, config());
    if (!setup) co_return bench::fail("client: " + setup.error().text());
    if (!co_await ensure_pods(**setup)) co_return 1;

    std::vector<double> curl_ms, curl_pb_ms, kubectl_ms, engine_ms, warm_ms, operation_ms, json_operation_ms;
    std::size_t curl_bytes = 0, curl_pb_bytes = 0;
    EngineRun last;
    for (int r = 0; r < o_.runs; ++r) {
      auto c = curl_once(curl_bytes);
      if (c < 0) co_return bench::fail("curl failed");
      curl_ms.push_back(c);
      auto cp = bench::curl_get_ms(env_, "/api/v1/pods", false, &curl_pb_bytes, "application/vnd.kubernetes.protobuf");
      if (cp < 0) co_return bench::fail("curl of the protobuf list failed");
      curl_pb_ms.push_back(cp);
      auto k = kubectl_once();
      if (k < 0) co_return bench::fail("kubectl failed");
      kubectl_ms.push_back(k);
      auto e = engine_once(warm_ms);
      if (e.ms < 0) co_return bench::fail("engine call failed");
      engine_ms.push_back(e.ms);
      last = e;
      auto op = co_await operation_once();
      if (op < 0) co_return bench::fail("operation failed");
      operation_ms.push_back(op);
      auto jop = co_await json_operation_once();
      if (jop < 0) co_return bench::fail("JSON operation failed");
      json_operation_ms.push_back(jop);
    }
    if (o_.pages) co_await page_sizes();

    const double curl_json = bench::median(curl_ms), curl = bench::median(curl_pb_ms);
    const double kubectl = bench::median(kubectl_ms), engine = bench::median(engine_ms);
    std::printf("pods in the cluster: %zu (API list %.1f MB JSON, %.1f MB protobuf; \"pods.list\" reply %.1f MB)\n",
                last.rows, static_cast<double>(curl_bytes) / 1e6, static_cast<double>(curl_pb_bytes) / 1e6,
                static_cast<double>(last.reply_bytes) / 1e6);
    std::printf("curl JSON to /dev/null:     median %7.0f ms  (runs: %s)\n", curl_json,
                bench::join(curl_ms, "%.0f").c_str());
    std::printf("curl protobuf to /dev/null: median %7.0f ms  (runs: %s)\n", curl,
                bench::join(curl_pb_ms, "%.0f").c_str());
    std::printf("kubectl get pods -A -o json: median %6.0f ms  (runs: %s)\n", kubectl,
                bench::join(kubectl_ms, "%.0f").c_str());
    std::printf("engine \"pods.list\", cold:   median %7.0f ms  (runs: %s)\n", engine,
                bench::join(engine_ms, "%.0f").c_str());
    std::printf("engine \"pods.list\", warm:   median %7.0f ms  (runs: %s)\n", bench::median(warm_ms),
                bench::join(warm_ms, "%.0f").c_str());
    std::printf("ListPods alone, 1 thread: median %7.0f ms  (runs: %s; rows and reply text, no engine process)\n",
                bench::median(operation_ms), bench::join(operation_ms, "%.0f").c_str());
    std::printf("JSON path alone, 1 thread: median %6.0f ms  (runs: %s; pages of 5,000 read as JSON, as before)\n",
                bench::median(json_operation_ms), bench::join(json_operation_ms, "%.0f").c_str());
    const double vs_curl = engine / curl, vs_kubectl = engine / kubectl;
    const double rss_ratio = static_cast<double>(last.peak_rss_kb) * 1024 / static_cast<double>(curl_pb_bytes);
    std::printf("engine/curl protobuf: %.2f (target <= 1.30): %s; engine/curl JSON: %.2f\n", vs_curl,
                vs_curl <= 1.3 ? "met" : "MISSED", engine / curl_json);
    std::printf("engine/kubectl: %.2f (target < 1.00): %s\n", vs_kubectl, vs_kubectl < 1.0 ? "met" : "MISSED");
    std::printf(
        "engine peak RSS %.1f MB (%.1f MB before the call) = %.2f x the protobuf list (target <= 3): %s; %.2f x "
        "the reply\n",
        static_cast<double>(last.peak_rss_kb) / 1024, static_cast<double>(last.rss_before_kb) / 1024, rss_ratio,
        rss_ratio <= 3 ? "met" : "MISSED",
        static_cast<double>(last.peak_rss_kb) * 1024 / static_cast<double>(last.reply_bytes));

    if (!o_.keep) {
      auto gone = co_await (*setup)->async_delete(CallContext::with_timeout(30s),
                                                  ResourcePath::core("namespaces").named(kNamespace));
      if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());
    }
    co_return vs_curl <= 1.3 && vs_kubectl < 1.0 && rss_ratio <= 3 ? 0 : 1;
  }

 private:
  lumavane::kube::TransportConfig config() const {
    auto c = bench::admin_transport(env_);
    c.qps = 0;
    c.request_timeout = 60s;
    return c;
  }

  double curl_once(std::size_t& bytes) const { return bench::curl_get_ms(env_, "/api/v1/pods", false, &bytes); }

  double kubectl_once() const {
    auto started = std::chrono::steady_clock::now();
    std::string cmd =
        "kubectl --kubeconfig " + bench::quoted(env_.kubeconfig_admin()) + " get pods -A -o json > /dev/null";
    if (std::system(cmd.c_str()) != 0) return -1;
    return bench::ms_since(started);
  }

  EngineRun engine_once(std::vector<double>& warm_ms) const {
    EngineRun run;
    lumavane::engine::testing::EngineProcess engine(
        {LUMAVANE_ENGINE_BINARY, {"--kubeconfig", env_.kubeconfig_admin()}, false});
    // Started and serving before the clock starts.
    engine.send(R"({"jsonrpc":"2.0","id":0,"method":"handshake"})"
                "\n");
    std::string line;
    if (!bench::read_reply(engine.stdout_fd(), line, 10s)) return run;
    run.rss_before_kb = bench::status_kb(engine.pid(), "VmRSS:");

    line.clear();
    auto started = std::chrono::steady_clock::now();
    engine.send(R"({"jsonrpc":"2.0","id":1,"method":"pods.list","params":{"namespace":"all"}})"
                "\n");
    if (!bench::read_reply(engine.stdout_fd(), line, 60s)) return run;
    double took = bench::ms_since(started);
    run.peak_rss_kb = bench::status_kb(engine.pid(), "VmHWM:");
    run.reply_bytes = line.size();
    boost::system::error_code ec;
    auto reply = bj::parse(line, ec);
    if (ec || !reply.as_object().contains("result")) return run;
    run.rows = reply.at("result").at("totalCount").to_number<std::size_t>();
    if (run.rows < static_cast<std::size_t>(o_.pods)) return run;
    run.ms = took;

    line.clear();
    auto warm_started = std::chrono::steady_clock::now();
    engine.send(R"({"jsonrpc":"2.0","id":2,"method":"pods.list","params":{"namespace":"all"}})"
                "\n");
    if (bench::read_reply(engine.stdout_fd(), line, 60s)) warm_ms.push_back(bench::ms_since(warm_started));
    engine.close_stdin();
    engine.wait();
    return run;
  }

  // The operation without the engine around it: a manager of its own on
  // this single-threaded loop, cold like the others; rows and reply text.
  asio::awaitable<double> operation_once() const {
    auto manager = lumavane::cluster::NewManager(env_.kubeconfig_admin(), co_await asio::this_coro::executor);
    if (!manager) co_return -1;
    auto started = std::chrono::steady_clock::now();
    auto r =
        co_await lumavane::cluster::workloads::async_ListPods(**manager, CallContext::with_timeout(60s), "", "all");
    if (!r) co_return -1;
    std::string text;
    for (auto& piece : std::move(*r).take_text()) text += piece;
    co_return text.empty() ? -1 : bench::ms_since(started);
  }

  // What "pods.list" did before it read protobuf: JSON pages of 5,000, each
  // pod's row from its JSON object, the row written as text.
  asio::awaitable<double> json_operation_once() const {
    auto client = Client::create(co_await asio::this_coro::executor, config());
    if (!client) co_return -1;
    const auto now = std::chrono::system_clock::now();
    std::string text;
    auto started = std::chrono::steady_clock::now();
    auto listed = co_await lumavane::cluster::rows::async_list_items(
        **client, CallContext::with_timeout(60s), ResourcePath::core("pods"),
        [&](const bj::value& pod) {
          lumavane::json::write(text,
                                lumavane::json::encode(lumavane::cluster::summary::convertPodToSummary(pod, now)));
        },
        5000);
    if (!listed) co_return -1;
    co_return text.empty() ? -1 : bench::ms_since(started);
  }

  // The protobuf list at several page sizes (0: one request), items counted.
  asio::awaitable<void> page_sizes() const {
    for (std::int64_t size :
         {std::int64_t{5000}, std::int64_t{10000}, std::int64_t{25000}, std::int64_t{50000}, std::int64_t{0}}) {
      std::vector<double> ms;
      std::size_t items = 0;
      for (int r = 0; r < o_.runs; ++r) {
        auto client = Client::create(co_await asio::this_coro::executor, config());
        if (!client) co_return;
        items = 0;
        auto started = std::chrono::steady_clock::now();
        lumavane::cluster::rows::BuiltInItemFns count{[&](const bj::value&) { ++items; },
                                                      [&](std::string_view) { ++items; }};
        auto listed = co_await lumavane::cluster::rows::async_list_built_in(
            **client, CallContext::with_timeout(120s), ResourcePath::core("pods"), std::move(count),
            size == 0 ? std::int64_t{1} << 40 : size);
        if (!listed) {
          std::printf("pages of %lld: %s\n", static_cast<long long>(size), listed.error().text().c_str());
          break;
        }
        ms.push_back(bench::ms_since(started));
      }
      if (!ms.empty()) {
        std::printf("protobuf list in pages of %6s: median %6.0f ms  (runs: %s; %zu items)\n",
                    size == 0 ? "all" : std::to_string(size).c_str(), bench::median(ms),
                    bench::join(ms, "%.0f").c_str(), items);
      }
    }
  }

  asio::awaitable<bool> ensure_pods(Client& c) { return bench::ensure_pods(c, kNamespace, o_.pods, env_.nodes(), pod); }

  Options o_;
  const lumavane::test_cluster::ClusterEnv& env_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("pods_list_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file, {{"--pods", &o.pods}, {"--runs", &o.runs}},
                    {{"--keep", &o.keep}, {"--pages", &o.pages}});
  if (o.env_file.empty() || o.pods < 1 || o.runs < 1) {
    return bench::usage(std::string("pods_list_bench ENVFILE [--pods N] [--runs R] [--keep]") + bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  // The engine keeps its data directory in HOME; give it one of its own.
  const lumavane::engine::testing::ScopedHome home;
  Bench bench(o, env);
  return bench::run_on_loop(bench.run());
}
