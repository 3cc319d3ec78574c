// The desktop program left alone in its window under X (xvfb-run): the CPU
// time the program, its web process and its engine use over a stretch on the
// Cluster Overview, the Pods view (with many pods of the local cluster) and a
// list screen, from /proc. A program that prints its figures, not a test.
//
//   LUMAVANE_DESKTOP_BIN=build/shell/lumavane LUMAVANE_ENGINE_BIN=...
//     xvfb-run -a -s '-screen 0 1280x800x24' build/bench/desktop/idle_cpu_bench ENVFILE
//     [--pods 10000] [--seconds 60] [--keep]
#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "bench_echo.hpp"
#include "desktop_probe.hpp"
#include "support/cluster_env.hpp"
#include "window_watch.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>

namespace bench = lumavane::bench;
namespace bj = boost::json;
namespace fs = std::filesystem;
using bench::Clock;
using bench::Region;
using namespace std::chrono_literals;

namespace {

constexpr const char* kNamespace = "lumavane-bench-desktop-idle";

// The sidebar entries in the 1280 x 800 window; LUMAVANE_IDLE_POINTS
// ("pods=x,y;configmaps=x,y") moves them when the sidebar changes.
std::map<std::string, std::pair<int, int>> entry_points() {
  std::map<std::string, std::pair<int, int>> points{{"pods", {56, 292}}, {"configmaps", {76, 714}}};
  const char* text = std::getenv("LUMAVANE_IDLE_POINTS");
  std::stringstream in(text ? text : "");
  for (std::string item; std::getline(in, item, ';');) {
    const auto eq = item.find('=');
    int x = 0, y = 0;
    if (eq != std::string::npos && std::sscanf(item.c_str() + eq + 1, "%d,%d", &x, &y) == 2)
      points[item.substr(0, eq)] = {x, y};
  }
  return points;
}

// Where the screens draw, without the top bar and the status bar, whose
// latency changes on its own.
constexpr Region kContent{232, 90, 1040, 660};

// A pod as the Pods view shows them: ports, env, resources and a probe.
bj::value pod(int i, const std::string& node) { return bench::app_pod(i, node, "idle window benchmark", true); }

struct Processes {
  pid_t program = -1, web = -1, engine = -1, network = -1;
};

struct Idle {
  std::string screen;
  double settle_s = 0;
  double program = -1, web = -1, engine = -1, network = -1;  // per cent of one core
};

// Per cent of one core each process used over `length`.
Idle measure(const Processes& p, Clock::duration length) {
  const pid_t pids[] = {p.program, p.web, p.engine, p.network};
  double before[4], after[4];
  for (int i = 0; i < 4; ++i) before[i] = bench::cpu_seconds(pids[i]);
  const auto began = Clock::now();
  std::this_thread::sleep_for(length);
  const double wall = std::chrono::duration<double>(Clock::now() - began).count();
  for (int i = 0; i < 4; ++i) after[i] = bench::cpu_seconds(pids[i]);
  auto share = [&](int i) { return before[i] < 0 || after[i] < 0 ? -1 : (after[i] - before[i]) / wall * 100; };
  Idle idle;
  idle.program = share(0);
  idle.web = share(1);
  idle.engine = share(2);
  idle.network = share(3);
  return idle;
}

// Until the screen's content has stood still for 3 s (two minutes at most); its length in seconds.
double settle(const bench::Screen& screen) {
  const auto began = Clock::now();
  bench::watch(screen, kContent, 3s, 120s);
  return bench::seconds_since(began);
}

class Bench {
 public:
  Bench(const lumavane::test_cluster::ClusterEnv& env, int pods, int seconds, bool keep, std::string program,
        std::string engine)
      : env_(env),
        pods_(pods),
        seconds_(seconds),
        keep_(keep),
        program_(std::move(program)),
        engine_(std::move(engine)) {}

  boost::asio::awaitable<int> run() {
    auto ex = co_await boost::asio::this_coro::executor;
    auto config = bench::admin_transport(env_);
    config.qps = 0;
    config.request_timeout = 120s;
    auto client = lumavane::kube::Client::create(ex, config);
    if (!client) co_return bench::fail("client: " + client.error().text());
    const auto made = Clock::now();
    if (!co_await bench::ensure_pods(**client, kNamespace, pods_, env_.nodes(), pod)) co_return 1;
    std::printf("%d pods in %s ready after %.1f s\n", pods_, kNamespace, bench::seconds_since(made));
    std::fflush(stdout);
    const int code = in_window();
    if (!keep_) {
      auto gone = co_await (*client)->async_delete(lumavane::CallContext::with_timeout(60s),
                                                   lumavane::kube::ResourcePath::core("namespaces").named(kNamespace));
      if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());
    }
    co_return code;
  }

 private:
  int in_window() {
    bench::Screen screen;
    if (!screen) return bench::fail("no X display with the XTest extension");
    const pid_t pid = bench::start_desktop(program_, engine_);
    if (pid < 0) return bench::fail("the desktop program showed no window");
    Processes p;
    p.program = pid;
    const auto points = entry_points();
    std::vector<Idle> rows;
    const std::string shots = std::getenv("HOME") + std::string("/shots");
    fs::create_directories(shots);
    auto idle_on = [&](const std::string& name) {
      const double settled = settle(screen);
      // The web and engine processes are there once the first screen has drawn.
      p.web = bench::child_named(pid, "WebKitWebProces");
      p.engine = bench::child_named(pid, "lumavane-engine");
      p.network = bench::child_named(pid, "WebKitNetworkPr");
      Idle idle = measure(p, std::chrono::seconds(seconds_));
      idle.screen = name;
      idle.settle_s = settled;
      rows.push_back(idle);
      bench::save_png(screen.grab(Region{0, 0, 1280, 800}), shots + "/idle-" + name + ".png");
    };
    idle_on("overview");
    for (const char* name : {"pods", "configmaps"}) {
      const auto [x, y] = points.at(name);
      screen.click(x, y);
      // Onto the empty end of the tab bar, so no hover state or tooltip stays drawn.
      screen.move(1000, 75);
      idle_on(name);
    }
    lumavane::testing::stop_program(pid, 10s);

    std::printf("idle CPU over %d s, per cent of one core (screenshots in %s):\n", seconds_, shots.c_str());
    std::printf("%-11s %8s %8s %8s %8s %8s %9s\n", "screen", "program", "web", "engine", "together", "network",
                "settled");
    bool met = true;
    for (const auto& r : rows) {
      const double together = r.program + r.web + r.engine;
      met = met && r.program >= 0 && r.web >= 0 && r.engine >= 0 && together < 5;
      std::printf("%-11s %7.2f%% %7.2f%% %7.2f%% %7.2f%% %7.2f%% %7.1f s\n", r.screen.c_str(), r.program, r.web,
                  r.engine, together, r.network, r.settle_s);
    }
    std::printf("program + web + engine under 5 %% of one core on every screen: %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
  }

  const lumavane::test_cluster::ClusterEnv& env_;
  int pods_, seconds_;
  bool keep_;
  std::string program_, engine_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("idle_cpu_bench");
  std::string env_file;
  int pods = 10000, seconds = 60;
  bool keep = false;
  bench::parse_args(argc, argv, env_file, {{"--pods", &pods}, {"--seconds", &seconds}}, {{"--keep", &keep}});
  const std::string program = bench::env_or_empty("LUMAVANE_DESKTOP_BIN"),
                    engine = bench::env_or_empty("LUMAVANE_ENGINE_BIN");
  if (env_file.empty() || pods < 1 || seconds < 1 || program.empty() || engine.empty()) {
    return bench::usage(std::string("idle_cpu_bench ENVFILE [--pods N] [--seconds S] [--keep]\n"
                                    "  LUMAVANE_DESKTOP_BIN, LUMAVANE_ENGINE_BIN: the binaries (under xvfb-run)") +
                        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  const std::string home = bench::make_home(env.kubeconfig_admin(), "idle-cpu");
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("KUBECONFIG");
  Bench b(env, pods, seconds, keep, program, engine);
  const int code = bench::run_on_loop(b.run());
  // The screenshots stay for the reader; the rest of the home goes.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(home, ec))
    if (entry.path().filename() != "shots") fs::remove_all(entry.path(), ec);
  return code;
}
