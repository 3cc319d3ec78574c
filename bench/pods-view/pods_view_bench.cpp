// The Pods view's road from the cluster to the window, on N small pods of the
// local test cluster, each figure in the same run:
//   - `kubectl get pods -A` printing its table (to /dev/null);
//   - the engine's own "pods.list" (request line written to the reply's last
//     byte read), its peak resident memory and the size of the reply;
//   - the same call through the development bridge (the supervisor library
//     the desktop program uses), as an HTTP round trip, and the bridge's
//     peak resident memory: what the supervisor adds;
//   - with LUMAVANE_DESKTOP_BIN and an X display (xvfb-run): the real desktop
//     program opening its Pods view (Control+K, "Pods", Enter) until its
//     window shows the rows, and the peak resident memory of the program, its
//     web process and its engine.
// Every run starts cold: new engine, bridge and program processes.
//
//   pods_view_bench ENVFILE [--pods N] [--runs R] [--keep]
//   binaries from LUMAVANE_ENGINE_BIN, LUMAVANE_DEV_BRIDGE, LUMAVANE_DESKTOP_BIN
//
// Targets: the supervisor adds at most 20 % to the engine's time; the desktop
// program's first rows within 1.5 times the engine's time, and its peak
// resident memory at most 4 times the reply.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json.hpp>

#include "bench_child.hpp"
#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "bridge_call.hpp"
#include "desktop_run.hpp"
#include "support/cluster_env.hpp"

namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace bench = lumavane::bench;

namespace {

constexpr const char* kNamespace = "lumavane-bench-pods-view";
constexpr const char* kPodsList = R"({"contextName":"","namespace":"all"})";

// One container, no ports, env or probes: the view's columns, little else.
bj::value small_pod(int i, const std::string& node) {
  char name[32];
  std::snprintf(name, sizeof(name), "bench-%06d", i);
  return {{"apiVersion", "v1"},
          {"kind", "Pod"},
          {"metadata", {{"name", name}, {"labels", {{"app", "bench"}}}}},
          {"spec",
           {{"nodeName", node},
            {"tolerations", bj::array{bj::object{{"operator", "Exists"}}}},
            {"containers", bj::array{bj::object{{"name", "app"}, {"image", "registry.example/app:1"}}}}}}};
}

struct Options {
  std::string env_file;
  int pods = 10000;
  int runs = 3;
  bool keep = false;
};

struct Binaries {
  std::string engine, bridge, desktop;
};

struct EngineRun {
  double ms = -1;
  std::size_t reply_bytes = 0;
  long peak_rss_kb = 0;
};

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

double kubectl_table_ms(const std::string& kubeconfig) {
  const auto started = std::chrono::steady_clock::now();
  const std::string cmd = "kubectl --kubeconfig " + bench::quoted(kubeconfig) + " get pods -A > /dev/null";
  if (std::system(cmd.c_str()) != 0) return -1;
  return bench::ms_since(started);
}

EngineRun engine_alone(const std::string& engine) {
  EngineRun run;
  bench::Child child({engine}, true);
  const auto send = [&](const std::string& line) {
    return ::write(child.in(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
  };
  std::string line;
  // Started and serving before the clock starts.
  if (!send(R"({"jsonrpc":"2.0","id":0,"method":"handshake"})"
            "\n") ||
      !bench::read_reply(child.out(), line, 10s))
    return run;
  line.clear();
  const auto started = std::chrono::steady_clock::now();
  if (!send(std::string(R"({"jsonrpc":"2.0","id":1,"method":"pods.list","params":)") + kPodsList + "}\n") ||
      !bench::read_reply(child.out(), line, 120s))
    return run;
  run.ms = bench::ms_since(started);
  run.peak_rss_kb = bench::status_kb(child.pid(), "VmHWM:");
  run.reply_bytes = line.size();
  if (line.find(R"("result")") == std::string::npos) run.ms = -1;
  return run;
}

double mb(long kb) { return static_cast<double>(kb) / 1024; }
double mb(std::size_t bytes) { return static_cast<double>(bytes) / 1e6; }

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

class Bench {
 public:
  Bench(Options o, Binaries b, const lumavane::test_cluster::ClusterEnv& env)
      : o_(std::move(o)), bin_(std::move(b)), env_(env) {}

  boost::asio::awaitable<int> run() {
    auto ex = co_await boost::asio::this_coro::executor;
    auto config = bench::admin_transport(env_);
    config.qps = 0;
    config.request_timeout = 120s;
    auto client = lumavane::kube::Client::create(ex, config);
    if (!client) co_return bench::fail("client: " + client.error().text());
    if (!co_await ensure_pods(**client)) co_return 1;

    std::vector<double> kubectl, engine, bridge, desktop;
    long engine_peak = 0, bridge_peak = 0, bridge_engine_peak = 0;
    bench::DesktopRun desktop_last;
    std::size_t reply = 0, bridge_body = 0;
    for (int r = 0; r < o_.runs; ++r) {
      const double k = kubectl_table_ms(env_.kubeconfig_admin());
      if (k < 0) co_return bench::fail("kubectl failed");
      kubectl.push_back(k);

      const EngineRun e = engine_alone(bin_.engine);
      if (e.ms < 0) co_return bench::fail("engine \"pods.list\" failed");
      engine.push_back(e.ms);
      engine_peak = std::max(engine_peak, e.peak_rss_kb);
      reply = e.reply_bytes;

      const bench::BridgeRun b = bench::bridge_pods_list(bin_.bridge, bin_.engine, kPodsList);
      if (b.ms < 0) co_return bench::fail("bridge \"pods.list\" failed: " + b.why);
      bridge.push_back(b.ms);
      bridge_peak = std::max(bridge_peak, b.peak_rss_kb);
      bridge_engine_peak = std::max(bridge_engine_peak, b.engine_peak_rss_kb);
      bridge_body = b.body_bytes;

#ifdef LUMAVANE_BENCH_DESKTOP  // desktop_run.cpp comes with the desktop build
      if (!bin_.desktop.empty()) {
        desktop_last = bench::desktop_pods_view(bin_.desktop, bin_.engine, 3 * e.ms + 5000);
        if (desktop_last.first_rows_ms < 0) co_return bench::fail("desktop: " + desktop_last.why);
        // A program without its interface shows a still page at once.
        if (desktop_last.engine_peak_rss_kb < e.peak_rss_kb / 2) {
          co_return bench::fail("desktop: its engine never read the pods (peak " +
                                std::to_string(desktop_last.engine_peak_rss_kb / 1024) + " MB, alone " +
                                std::to_string(e.peak_rss_kb / 1024) +
                                " MB): is the interface built into the program (npm run build in apps/desktop)?");
        }
        desktop.push_back(desktop_last.first_rows_ms);
      }
#endif
      std::printf("run %d: kubectl %.0f ms, engine %.0f ms, bridge %.0f ms%s\n", r + 1, k, e.ms, b.ms,
                  desktop.empty() ? "" : (", desktop first rows " + std::to_string(desktop.back()) + " ms").c_str());
    }

    const double e = bench::median(engine), b = bench::median(bridge);
    std::printf("\npods: %d; \"pods.list\" reply %.1f MB (through the bridge %.1f MB)\n", o_.pods, mb(reply),
                mb(bridge_body));
    std::printf("kubectl get pods -A:        median %7.0f ms  (runs: %s)\n", bench::median(kubectl),
                bench::join(kubectl, "%.0f").c_str());
    std::printf("engine \"pods.list\":         median %7.0f ms  (runs: %s), peak RSS %.1f MB\n", e,
                bench::join(engine, "%.0f").c_str(), mb(engine_peak));
    std::printf("through the bridge:         median %7.0f ms  (runs: %s)\n", b, bench::join(bridge, "%.0f").c_str());
    const double added = b / e - 1;
    std::printf("supervisor adds %.0f %% to the engine's time (target <= 20 %%): %s\n", added * 100,
                verdict(added <= 0.2));
    std::printf("bridge peak RSS %.1f MB = %.2f x the reply (its engine %.1f MB)\n", mb(bridge_peak),
                static_cast<double>(bridge_peak) * 1024 / static_cast<double>(reply), mb(bridge_engine_peak));
    bool met = added <= 0.2;
    if (!desktop.empty()) {
      const double d = bench::median(desktop), ratio = d / e;
      const double memory = static_cast<double>(desktop_last.peak_rss_kb) * 1024 / static_cast<double>(reply);
      std::printf("desktop first rows:         median %7.0f ms  (runs: %s) = %.2f x the engine (target <= 1.5): %s\n",
                  d, bench::join(desktop, "%.0f").c_str(), ratio, verdict(ratio <= 1.5));
      std::printf(
          "desktop peak RSS %.1f MB = %.2f x the reply (target <= 4): %s; web process %.1f MB, engine %.1f MB\n",
          mb(desktop_last.peak_rss_kb), memory, verdict(memory <= 4), mb(desktop_last.web_peak_rss_kb),
          mb(desktop_last.engine_peak_rss_kb));
      met = met && ratio <= 1.5 && memory <= 4;
    }
    if (!o_.keep) {
      auto gone = co_await (*client)->async_delete(lumavane::CallContext::with_timeout(60s),
                                                   lumavane::kube::ResourcePath::core("namespaces").named(kNamespace));
      if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());
    }
    co_return met ? 0 : 1;
  }

 private:
  boost::asio::awaitable<bool> ensure_pods(lumavane::kube::Client& c) {
    if (!co_await bench::ensure_namespace(c, kNamespace)) co_return false;
    auto missing = co_await bench::pods_missing(c, kNamespace, o_.pods);
    if (!missing) co_return false;
    if (*missing) {
      const auto started = std::chrono::steady_clock::now();
      if (!co_await bench::create_pods(c, kNamespace, o_.pods, env_.nodes(), small_pod)) co_return false;
      std::printf("created %d pods in %.1f s\n", o_.pods, bench::seconds_since(started));
    }
    // KWOK marks a large namespace Running over several minutes.
    for (int minute = 0; minute < 15; ++minute)
      if (co_await bench::wait_running(c, kNamespace)) co_return true;
    bench::fail("pods did not all become Running");
    co_return false;
  }

  Options o_;
  Binaries bin_;
  const lumavane::test_cluster::ClusterEnv& env_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("pods_view_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file, {{"--pods", &o.pods}, {"--runs", &o.runs}}, {{"--keep", &o.keep}});
  Binaries bin{env_or_empty("LUMAVANE_ENGINE_BIN"), env_or_empty("LUMAVANE_DEV_BRIDGE"),
               env_or_empty("LUMAVANE_DESKTOP_BIN")};
  if (o.env_file.empty() || o.pods < 1 || o.runs < 1 || bin.engine.empty() || bin.bridge.empty()) {
    return bench::usage(std::string("pods_view_bench ENVFILE [--pods N] [--runs R] [--keep]\n"
                                    "  LUMAVANE_ENGINE_BIN, LUMAVANE_DEV_BRIDGE: the binaries; LUMAVANE_DESKTOP_BIN "
                                    "(optional, under xvfb-run): the desktop program") +
                        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  const std::string home = bench::make_home(env.kubeconfig_admin(), "pods-view");
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("KUBECONFIG");
  Bench bench(o, bin, env);
  const int code = bench::run_on_loop(bench.run());
  std::error_code ec;
  fs::remove_all(home, ec);
  return code;
}
