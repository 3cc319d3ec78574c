// What keeping one idle list current costs the API server: a minute of the
// engine's watch of 20,000 config maps against `kubectl get -w` of the same
// namespace and against reading the list again one second after each read,
// in the same run. Counts the server's own LIST and WATCH requests
// (apiserver_request_total from /metrics) and its CPU seconds, and what the
// watch costs the engine in memory.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/this_coro.hpp>
#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "bench_echo.hpp"
#include "kube/rest/client.hpp"
#include "support/cluster_env.hpp"
#include "testing/notification_session.hpp"

namespace asio = boost::asio;
namespace bj = boost::json;
namespace bench = lumavane::bench;
using namespace std::chrono_literals;
using lumavane::engine::testing::NotificationSession;

extern char** environ;

namespace {

constexpr const char* kNamespace = "lumavane-bench-live";

struct Options {
  std::string env_file;
  int configmaps = 20000;
  int seconds = 60;
};

bj::value config_map(int i) {
  char name[32];
  std::snprintf(name, sizeof(name), "bench-live-%05d", i);
  return {{"apiVersion", "v1"},
          {"kind", "ConfigMap"},
          {"metadata", {{"name", name}, {"labels", {{"app", "bench"}, {"shard", std::to_string(i % 16)}}}}},
          {"data", {{"LOG_LEVEL", "info"}, {"REPLICA", std::to_string(i)}, {"app.properties", "server.port=8080\n"}}}};
}

std::string sh(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The server's own count of config map requests by verb, from /metrics.
std::map<std::string, double> request_counts(const std::string& kubeconfig) {
  std::map<std::string, double> out;
  std::istringstream lines(sh("kubectl --kubeconfig " + bench::quoted(kubeconfig) + " get --raw /metrics"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("apiserver_request_total{", 0) != 0) continue;
    if (line.find("resource=\"configmaps\"") == std::string::npos) continue;
    const auto at = line.find("verb=\"");
    if (at == std::string::npos) continue;
    const auto verb = line.substr(at + 6, line.find('"', at + 6) - at - 6);
    out[verb] += std::stod(line.substr(line.rfind(' ') + 1));
  }
  return out;
}

struct Window {
  std::string name;
  double lists = 0, watches = 0, cpu = 0;
  std::string note;
};

// The server's figures over `seconds` while `idle` runs.
template <class Idle>
Window measure(const std::string& name, const lumavane::test_cluster::ClusterEnv& env, pid_t apiserver, int seconds,
               Idle idle) {
  Window w{name};
  const auto before = request_counts(env.kubeconfig_admin());
  const double cpu = bench::cpu_seconds(apiserver);
  idle(std::chrono::seconds(seconds));
  w.cpu = bench::cpu_seconds(apiserver) - cpu;
  auto after = request_counts(env.kubeconfig_admin());
  w.watches = after["WATCH"] - (before.count("WATCH") ? before.at("WATCH") : 0);
  w.lists = after["LIST"] - (before.count("LIST") ? before.at("LIST") : 0);
  return w;
}

int run(const Options& o, const lumavane::test_cluster::ClusterEnv& env) {
  const int made = bench::run_on_loop([&]() -> asio::awaitable<int> {
    auto client = lumavane::kube::Client::create(co_await asio::this_coro::executor, bench::admin_transport(env));
    if (!client) co_return bench::fail("client: " + client.error().text());
    if (!co_await bench::ensure_namespace(**client, kNamespace)) co_return 1;
    if (!co_await bench::ensure_objects(**client, kNamespace, "configmaps", o.configmaps, config_map)) co_return 1;
    co_return 0;
  }());
  if (made != 0) return made;
  const pid_t apiserver = bench::cluster_pid(env, "kube-apiserver");
  if (apiserver <= 0) return bench::fail("no kube-apiserver pid in the cluster's pids file");
  std::vector<Window> windows;

  // The engine: one subscription, read once, then idle.
  {
    NotificationSession engine({"--kubeconfig", env.kubeconfig_admin()}, false);
    if (!engine.handshake()) return bench::fail("engine handshake");
    const long rss_before = bench::status_kb(engine.process().pid(), "VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    const auto reply =
        engine.call("watch.subscribe", std::string(R"({"kind":"configmaps","namespace":")") + kNamespace + "\"}");
    if (!reply.contains("result")) return bench::fail("subscribe: " + bj::serialize(reply));
    if (!engine.wait_for(
            "resources.changed", [](const bj::value& p) { return p.at("reset") == true; }, 120s)) {
      return bench::fail("no first batch");
    }
    const double first_ms = bench::ms_since(t0);
    std::this_thread::sleep_for(1s);
    const long rss_after = bench::status_kb(engine.process().pid(), "VmRSS:");
    auto w = measure("engine watch (watch.subscribe)", env, apiserver, o.seconds,
                     [](std::chrono::seconds s) { std::this_thread::sleep_for(s); });
    const auto states = engine.call("watch.states", "{}");
    const auto& watch = states.at("result").at("watches").at(0);
    char note[256];
    std::snprintf(note, sizeof note, "first rows %.0f ms; rows %lld, row bytes held %.1f MiB; engine RSS +%.1f MiB",
                  first_ms, static_cast<long long>(watch.at("rows").to_number<double>()),
                  watch.at("rowBytes").to_number<double>() / 1048576.0,
                  static_cast<double>(rss_after - rss_before) / 1024.0);
    w.note = note;
    windows.push_back(w);
  }

  // kubectl get -w of the same namespace: its first list, then its watch.
  {
    int out[2];
    if (::pipe(out) != 0) return bench::fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string kubeconfig = env.kubeconfig_admin();
    std::vector<std::string> args = {"kubectl", "--kubeconfig", kubeconfig, "get", "configmaps",
                                     "-w",      "-o",           "name",     "-n",  kNamespace};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t kubectl = -1;
    const int spawned = posix_spawnp(&kubectl, "kubectl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) return bench::fail("kubectl did not start");
    std::atomic<long> lines{0};
    std::thread reader([&] {
      FILE* p = ::fdopen(out[0], "r");
      char buf[4096];
      while (p && std::fgets(buf, sizeof buf, p)) ++lines;
      if (p) std::fclose(p);
    });
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (lines < o.configmaps && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    windows.push_back(measure("kubectl get -w", env, apiserver, o.seconds,
                              [](std::chrono::seconds s) { std::this_thread::sleep_for(s); }));
    ::kill(kubectl, SIGTERM);
    ::waitpid(kubectl, nullptr, 0);
    reader.join();
  }

  // What the screens did before: the list read again a second after each read.
  {
    NotificationSession engine({"--kubeconfig", env.kubeconfig_admin()}, false);
    if (!engine.handshake()) return bench::fail("engine handshake");
    const std::string params = std::string(R"({"namespace":")") + kNamespace + "\"}";
    engine.call("configmaps.list", params, 120s);
    int reads = 0;
    auto w = measure("configmaps.list 1 s after each read", env, apiserver, o.seconds, [&](std::chrono::seconds s) {
      const auto until = std::chrono::steady_clock::now() + s;
      while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1s);
        engine.call("configmaps.list", params, 120s);
        ++reads;
      }
    });
    w.note = std::to_string(reads) + " reads";
    windows.push_back(w);
  }

  std::printf(
      "Idle list of %d config maps for %d s, API server figures (apiserver_request_total, CPU of its process)\n\n",
      o.configmaps, o.seconds);
  std::printf("| subject | LIST | WATCH | API server CPU s | note |\n|---|---|---|---|---|\n");
  for (const auto& w : windows) {
    std::printf("| %s | %.0f | %.0f | %.2f | %s |\n", w.name.c_str(), w.lists, w.watches, w.cpu, w.note.c_str());
  }
  std::printf(
      "\nTarget: no LIST after the first read; the watch's CPU within 2x that of kubectl get -w (%.2f vs %.2f s).\n",
      windows[0].cpu, windows[1].cpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("live_lists_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file, {{"--configmaps", &o.configmaps}, {"--seconds", &o.seconds}});
  if (o.env_file.empty() || o.configmaps < 1 || o.seconds < 1) {
    return bench::usage(std::string("live_lists_bench ENVFILE [--configmaps N] [--seconds S]") + bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  char home[] = "/tmp/lumavane-bench-home-XXXXXX";
  if (::mkdtemp(home)) ::setenv("HOME", home, 1);
  const int code = run(o, env);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return code;
}
