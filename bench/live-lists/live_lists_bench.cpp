// What keeping one idle list current costs the API server, per kind (config
// maps, deployments, pods): a minute of the engine's watch against
// `kubectl get -w` of the same objects and, where a screen did so before,
// against reading the list again one second after each read, in the same
// run. Counts the server's own LIST and WATCH requests
// (apiserver_request_total from /metrics) and its CPU seconds against windows
// with no client at all (the server's own bursts), what the watch
// costs the engine in memory, and the time from a kubectl change to the
// engine's notification of it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/this_coro.hpp>
#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "bench_echo.hpp"
#include "kube/rest/client.hpp"
#include "kubectl_runs.hpp"
#include "live_kinds.hpp"
#include "support/cluster_env.hpp"
#include "testing/notification_session.hpp"
#include "testing/scoped_home.hpp"

namespace asio = boost::asio;
namespace bj = boost::json;
namespace bench = lumavane::bench;
namespace live = lumavane::bench::live;
using namespace std::chrono_literals;
using lumavane::engine::testing::member;
using lumavane::engine::testing::NotificationSession;
using lumavane::engine::testing::text_is;

namespace {

struct Options {
  std::string env_file;
  int configmaps = 20000;
  int deployments = 2000;
  int pods = 10000;
  int seconds = 60;
  int changes = 30;
  // Each kind's windows this many times, each subject's beside a window of
  // no client at all: the server's own bursts show in the baseline.
  int repeats = 1;
};

// The admin's kubeconfig twice: as written (its current context starts the
// engine's pod watch, as the Pods screen has it) and without a current
// context, so an engine that follows another kind runs no pod watch beside it.
struct Kubeconfigs {
  std::string admin, no_current, context;
};

// Says why and gives false, for the steps of a run.
bool failed(const std::string& why) {
  bench::fail(why);
  return false;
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

std::optional<Kubeconfigs> kubeconfigs(const lumavane::test_cluster::ClusterEnv& env, const std::string& dir) {
  Kubeconfigs k{env.kubeconfig_admin(), dir + "/no-current-context.yaml", ""};
  k.context = sh("kubectl --kubeconfig " + bench::quoted(k.admin) + " config view -o jsonpath='{.current-context}'");
  std::error_code ec;
  std::filesystem::copy_file(k.admin, k.no_current, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec || k.context.empty()) return std::nullopt;
  sh("kubectl --kubeconfig " + bench::quoted(k.no_current) + " config unset current-context >/dev/null");
  return k;
}

// The server's own count of requests for `resource` by verb, from /metrics.
std::map<std::string, double> request_counts(const std::string& kubeconfig, const std::string& resource) {
  std::map<std::string, double> out;
  const std::string label = "resource=\"" + resource + "\"";
  std::istringstream lines(sh("kubectl --kubeconfig " + bench::quoted(kubeconfig) + " get --raw /metrics"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("apiserver_request_total{", 0) != 0) continue;
    if (line.find(label) == std::string::npos) continue;
    const auto at = line.find("verb=\"");
    if (at == std::string::npos) continue;
    const auto verb = line.substr(at + 6, line.find('"', at + 6) - at - 6);
    out[verb] += std::stod(line.substr(line.rfind(' ') + 1));
  }
  return out;
}

constexpr const char* kBaseline = "no client (baseline)";

struct Window {
  std::string kind, subject;
  double lists = 0, watches = 0, cpu = 0;
  std::string note;
};

struct Latency {
  std::string kind;
  std::vector<double> from_start, from_exit, kubectl;
  int missed = 0;
};

struct Run {
  const Options& o;
  const Kubeconfigs& kc;
  pid_t apiserver;
  std::vector<Window> windows;
  std::vector<Latency> latencies;

  // The server's figures for the kind over the window while `idle` runs.
  template <class Idle>
  Window measure(const live::LiveKind& k, const std::string& subject, Idle idle) {
    Window w{k.label, subject};
    const auto before = request_counts(kc.admin, k.kind);
    const double cpu = bench::cpu_seconds(apiserver);
    idle(std::chrono::seconds(o.seconds));
    w.cpu = bench::cpu_seconds(apiserver) - cpu;
    auto after = request_counts(kc.admin, k.kind);
    w.watches = after["WATCH"] - (before.count("WATCH") ? before.at("WATCH") : 0);
    w.lists = after["LIST"] - (before.count("LIST") ? before.at("LIST") : 0);
    // As it goes, so a long run cut short still tells what it measured.
    std::fprintf(stderr, "window: %s | %s | LIST %.0f | WATCH %.0f | CPU %.2f s\n", w.kind.c_str(), w.subject.c_str(),
                 w.lists, w.watches, w.cpu);
    return w;
  }

  static void sleep(std::chrono::seconds s) { std::this_thread::sleep_for(s); }

  std::string scope(const live::LiveKind& k) const {
    return std::string(R"({"contextName":")") + kc.context + R"(","namespace":")" + k.ns + "\"";
  }

  // The engine following the kind as its screen does; its first rows.
  std::optional<double> open(NotificationSession& engine, const live::LiveKind& k) {
    const auto t0 = std::chrono::steady_clock::now();
    if (k.follow == live::Follow::pod_watch) {
      // The Pods screen lists every namespace; the pod watch, started with
      // the engine on its current context, opens from that list's version.
      const auto listed = engine.call("pods.list", R"({"contextName":"","namespace":"all"})", 180s);
      if (!listed.contains("result")) return std::nullopt;
      return bench::ms_since(t0);
    }
    // As the screen opens: its list read, then its watch.
    if (*k.list_method) {
      const auto listed = engine.call(k.list_method, scope(k) + "}", 180s);
      if (!listed.contains("result")) {
        bench::fail(std::string(k.list_method) + ": " + bj::serialize(listed));
        return std::nullopt;
      }
    }
    const auto reply = engine.call("watch.subscribe", scope(k) + R"(,"kind":")" + k.kind + "\"}");
    if (!reply.contains("result")) {
      bench::fail("subscribe: " + bj::serialize(reply));
      return std::nullopt;
    }
    const auto reset = [](const bj::value& p) { return member(p, "reset") == true; };
    if (!engine.wait_for("resources.changed", reset, 180s)) return std::nullopt;
    return bench::ms_since(t0);
  }

  // Whether notification `p` tells the change of object ns/name.
  static bool tells(const live::LiveKind& k, const std::string& name, const bj::value& p) {
    if (k.follow == live::Follow::pod_watch) {
      return text_is(member(p, "type"), "MODIFIED") && text_is(member(p, "pod", "namespace"), k.ns) &&
             text_is(member(p, "pod", "name"), name);
    }
    const std::string key = std::string(k.ns) + "/" + name;
    const auto* changes = member(p, "changes").if_array();
    if (!changes) return false;
    for (const auto& c : *changes) {
      if (text_is(member(c, "type"), "MODIFIED") && text_is(member(c, "key"), key)) return true;
    }
    return false;
  }

  // Annotations made with kubectl, one after another, each timed until the
  // engine's notification of it is read from its standard output.
  Latency changes(NotificationSession& engine, const live::LiveKind& k) {
    Latency l{k.label};
    const char* method = k.follow == live::Follow::pod_watch ? "pods.changed" : "resources.changed";
    const auto stamp = std::to_string(std::chrono::system_clock::now().time_since_epoch() / 1ms);
    const int step = std::max(1, k.count / o.changes);
    for (int i = 0; i < o.changes; ++i) {
      const auto name = live::object_name((i * step) % k.count);
      const auto mark = engine.notification_count();
      const auto run = live::run_kubectl({"--kubeconfig", kc.admin, "annotate", k.kind, "-n", k.ns, name,
                                          "lumavane.bench/change=" + stamp + "-" + std::to_string(i), "--overwrite"});
      const auto told = engine.wait_for(
          method, [&](const bj::value& p) { return tells(k, name, p); }, 30s, mark);
      if (run.status != 0 || !told) {
        ++l.missed;
        continue;
      }
      const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
      l.from_start.push_back(ms(told->at - run.started));
      l.from_exit.push_back(ms(told->at - run.ended));
      l.kubectl.push_back(ms(run.ended - run.started));
      std::this_thread::sleep_for(200ms);
    }
    return l;
  }

  bool engine_window(const live::LiveKind& k) {
    const bool pods = k.follow == live::Follow::pod_watch;
    NotificationSession engine({"--kubeconfig", pods ? kc.admin : kc.no_current}, false);
    if (!engine.handshake()) return failed("engine handshake");
    const long rss_before = bench::status_kb(engine.process().pid(), "VmRSS:");
    const auto lists_before = request_counts(kc.admin, k.kind)["LIST"];
    const auto first_ms = open(engine, k);
    if (!first_ms) return failed(std::string("no first rows of ") + k.label);
    const auto opening_lists = request_counts(kc.admin, k.kind)["LIST"] - lists_before;
    std::this_thread::sleep_for(pods ? 3s : 1s);
    const long rss_after = bench::status_kb(engine.process().pid(), "VmRSS:");
    auto w =
        measure(k, pods ? "engine pod watch (pods.list, then pods.changed)" : "engine watch (watch.subscribe)", sleep);
    char note[256];
    const double rss_mib = static_cast<double>(rss_after - rss_before) / 1024.0;
    if (pods) {
      std::snprintf(note, sizeof note,
                    "first rows (pods.list, every namespace) %.0f ms in %.0f LISTs; engine RSS +%.1f MiB", *first_ms,
                    opening_lists, rss_mib);
    } else {
      const auto states = engine.call("watch.states", "{}");
      double rows = 0, bytes = 0;
      for (const auto& watch : states.at("result").at("watches").as_array()) {
        if (!text_is(watch.at("kind"), k.kind)) continue;
        rows = watch.at("rows").to_number<double>();
        bytes = watch.at("rowBytes").to_number<double>();
      }
      std::snprintf(note, sizeof note,
                    "opening (list read, then watch) %.0f ms in %.0f LISTs; rows %.0f, row bytes held %.1f MiB; "
                    "engine RSS +%.1f MiB",
                    *first_ms, opening_lists, rows, bytes / 1048576.0, rss_mib);
    }
    w.note = note;
    windows.push_back(w);
    latencies.push_back(changes(engine, k));
    return true;
  }

  bool kubectl_window(const live::LiveKind& k) {
    std::vector<std::string> args = {"--kubeconfig", kc.admin, "get", k.kind, "-w", "-o", "name"};
    const bool pods = k.follow == live::Follow::pod_watch;
    if (pods) {
      args.push_back("-A");  // the scope of the engine's pod watch
    } else {
      args.insert(args.end(), {"-n", k.ns});
    }
    live::KubectlWatch kubectl(args);
    if (!kubectl.started()) return failed("kubectl did not start");
    if (!kubectl.wait_listed(k.count, 180s)) return failed("kubectl get -w did not print every name");
    windows.push_back(measure(k, pods ? "kubectl get pods -w -A" : "kubectl get -w", sleep));
    return true;
  }

  // No client of the kind at all: what the server spends by itself.
  void baseline_window(const live::LiveKind& k) { windows.push_back(measure(k, kBaseline, sleep)); }

  // What the screens did before: the list read again a second after each read.
  bool reread_window(const live::LiveKind& k) {
    NotificationSession engine({"--kubeconfig", kc.no_current}, false);
    if (!engine.handshake()) return failed("engine handshake");
    const std::string params = scope(k) + "}";
    if (!engine.call(k.list_method, params, 180s).contains("result")) {
      return failed(std::string(k.list_method) + " failed");
    }
    int reads = 0;
    auto w = measure(k, std::string(k.list_method) + " 1 s after each read", [&](std::chrono::seconds s) {
      const auto until = std::chrono::steady_clock::now() + s;
      while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1s);
        engine.call(k.list_method, params, 180s);
        ++reads;
      }
    });
    w.note = std::to_string(reads) + " reads";
    windows.push_back(w);
    return true;
  }
};

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

void print(const Options& o, const std::vector<live::LiveKind>& kinds, const Run& r, double load_before) {
  std::printf(
      "Idle lists for %d s each, API server figures (apiserver_request_total of the kind, CPU of its process)\n",
      o.seconds);
  for (const auto& k : kinds) {
    if (k.count > 0) std::printf("  %s: %d in %s (%s)\n", k.label, k.count, k.ns, k.note);
  }
  std::printf("\n| kind | subject | LIST | WATCH | API server CPU s | note |\n|---|---|---|---|---|---|\n");
  for (const auto& w : r.windows) {
    std::printf("| %s | %s | %.0f | %.0f | %.2f | %s |\n", w.kind.c_str(), w.subject.c_str(), w.lists, w.watches, w.cpu,
                w.note.c_str());
  }
  // Each subject against the windows of no client of its kind.
  std::printf(
      "\nAPI server CPU against no client, %d s windows, %d of each (median; spread min-max)\n\n"
      "| kind | subject | LIST | WATCH | CPU s | over baseline s | x baseline | CPU s min-max |\n"
      "|---|---|---|---|---|---|---|---|\n",
      o.seconds, o.repeats);
  for (const auto& k : kinds) {
    if (k.count == 0) continue;
    std::vector<double> base;
    for (const auto& w : r.windows) {
      if (w.kind == k.label && w.subject == kBaseline) base.push_back(w.cpu);
    }
    const double b = bench::median(base);
    std::vector<std::string> subjects;
    for (const auto& w : r.windows) {
      if (w.kind == k.label && std::find(subjects.begin(), subjects.end(), w.subject) == subjects.end()) {
        subjects.push_back(w.subject);
      }
    }
    for (const auto& subject : subjects) {
      std::vector<double> cpu, lists, watches;
      for (const auto& w : r.windows) {
        if (w.kind != k.label || w.subject != subject) continue;
        cpu.push_back(w.cpu);
        lists.push_back(w.lists);
        watches.push_back(w.watches);
      }
      const double c = bench::median(cpu);
      std::printf("| %s | %s | %.0f | %.0f | %.2f | %+.2f | %.2f | %.2f-%.2f |\n", k.label, subject.c_str(),
                  bench::median(lists), bench::median(watches), c, c - b, b > 0 ? c / b : 0.0,
                  *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()));
    }
  }
  std::printf(
      "\nkubectl annotate -> the engine's notification on its stdout, %d changes each (ms; \"after exit\" is from "
      "kubectl's exit, negative when the notification came first)\n\n",
      o.changes);
  std::printf(
      "| kind | from kubectl's start: median | p95 | after its exit: median | p95 | kubectl's own run: median | "
      "missed |\n|---|---|---|---|---|---|---|\n");
  for (const auto& l : r.latencies) {
    std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %.0f | %d |\n", l.kind.c_str(), bench::median(l.from_start),
                bench::percentile(l.from_start, 0.95), bench::median(l.from_exit), bench::percentile(l.from_exit, 0.95),
                bench::median(l.kubectl), l.missed);
  }
  std::printf("\nload average (1 min) %.1f before, %.1f after\n", load_before, load_average());
}

int run(const Options& o, const lumavane::test_cluster::ClusterEnv& env, const std::string& home) {
  const auto kc = kubeconfigs(env, home);
  if (!kc) return bench::fail("the admin kubeconfig names no current context");
  const auto kinds = live::kinds(o.configmaps, o.deployments, o.pods);
  const int made = bench::run_on_loop([&]() -> asio::awaitable<int> {
    auto client = lumavane::kube::Client::create(co_await asio::this_coro::executor, bench::admin_transport(env));
    if (!client) co_return bench::fail("client: " + client.error().text());
    for (const auto& k : kinds) {
      if (k.count > 0 && !co_await live::ensure(**client, env, k)) co_return 1;
    }
    co_return 0;
  }());
  if (made != 0) return made;
  const pid_t apiserver = bench::cluster_pid(env, "kube-apiserver");
  if (apiserver <= 0) return bench::fail("no kube-apiserver pid in the cluster's pids file");
  const double load_before = load_average();
  Run r{o, *kc, apiserver, {}, {}};
  for (const auto& k : kinds) {
    if (k.count == 0) continue;
    for (int i = 0; i < o.repeats; ++i) {
      r.baseline_window(k);
      if (!r.engine_window(k)) return 1;
      r.baseline_window(k);
      if (!r.kubectl_window(k)) return 1;
      if (*k.list_method) {
        r.baseline_window(k);
        if (!r.reread_window(k)) return 1;
      }
    }
  }
  print(o, kinds, r, load_before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("live_lists_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file,
                    {{"--configmaps", &o.configmaps},
                     {"--deployments", &o.deployments},
                     {"--pods", &o.pods},
                     {"--seconds", &o.seconds},
                     {"--changes", &o.changes},
                     {"--repeats", &o.repeats}});
  if (o.env_file.empty() || o.configmaps < 0 || o.deployments < 0 || o.pods < 0 || o.seconds < 1 || o.changes < 1 ||
      o.repeats < 1) {
    return bench::usage(
        std::string("live_lists_bench ENVFILE [--configmaps N] [--deployments N] [--pods N] [--seconds S] "
                    "[--changes N] [--repeats N]\n  a count of 0 leaves that kind out") +
        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  // The engine keeps its data directory in HOME; give it one of its own.
  const lumavane::engine::testing::ScopedHome home;
  return run(o, env, home.dir().string());
}
