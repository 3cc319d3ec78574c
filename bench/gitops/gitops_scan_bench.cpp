// "gitops.scan" of a folder of 2,000 manifests (deployments, services and
// config maps, one file each) against the local test cluster, through the
// real engine, measured in the same run against `kubectl diff -R -f` of the
// same folder. One manifest in 20 differs from its live object and one in 50
// has none. Every run starts cold: a new engine process, a new kubectl. The
// engine's figure runs from writing the request to reading the reply; its
// peak resident memory is VmHWM right after the call; kubectl's is the
// child's maximum resident set.
//
// Then one file just under the 8 MiB size cap, a List of deployments that
// are not live. While each scan runs, "clusters.listContexts" is sent every
// 50 ms and its latency compared with the same request's on the idle engine.
//
//   gitops_scan_bench ENVFILE [--manifests N] [--runs R] [--big-mib M] [--keep]
//
// Targets: the scan answers within its 30 s limit with every row, and the
// engine is faster than kubectl diff; the large file takes under a second
// per MiB; other requests stay at idle latency meanwhile.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "bench_manifests.hpp"
#include "kube/rest/client.hpp"
#include "kube/util/yaml_view.hpp"
#include "live_objects.hpp"
#include "support/cluster_env.hpp"
#include "testing/engine_process.hpp"

namespace asio = boost::asio;
namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumavane::CallContext;
using lumavane::kube::Client;
using lumavane::kube::ResourcePath;
namespace bench = lumavane::bench;
using lumavane::bench::gitops::Made;

namespace {

constexpr const char* kNamespace = "lumavane-bench-gitops";

struct Options {
  std::string env_file;
  int manifests = 2000;
  int runs = 3;
  int big_mib = 8;  // the size of the one-file folder; 0 leaves it out
  bool keep = false;
};

Made manifest(int i, bool drifted) { return lumavane::bench::gitops::manifest(i, drifted, kNamespace); }

bool drifted(int i) { return i % 20 == 0; }
bool absent(int i) { return i % 50 == 7; }

// The rows a scan of the folder holds.
struct Counts {
  int total = 0, clean = 0, changed = 0, missing = 0;
};

Counts expected(int count) {
  Counts e;
  e.total = count;
  for (int i = 0; i < count; ++i) {
    if (absent(i)) {
      ++e.missing;
    } else if (drifted(i)) {
      ++e.changed;
    } else {
      ++e.clean;
    }
  }
  return e;
}

bool write_folder(const fs::path& root, int count) {
  return lumavane::bench::gitops::write_folder(root, count, kNamespace, drifted);
}

// One file of `bytes` at most: a List of deployments the cluster does not
// have, written in the nested block style that costs a YAML reader most.
// Returns how many items it holds.
int write_big_file(const fs::path& root, std::size_t bytes) {
  fs::create_directories(root);
  std::string text = "apiVersion: v1\nkind: List\nitems:\n";
  int items = 0;
  for (;;) {
    auto made = manifest(3 * items, false);
    made.object.at("metadata").as_object()["name"] = lumavane::bench::gitops::name_of("bench-big", items);
    auto item = lumavane::kube::yaml_view(made.object);
    std::string indented = "- ";
    for (std::size_t at = 0; at < item.size();) {
      const auto end = item.find('\n', at);
      if (at > 0) indented += "  ";
      indented.append(item, at, end + 1 - at);
      at = end + 1;
    }
    if (text.size() + indented.size() > bytes) break;
    text += indented;
    ++items;
  }
  std::ofstream(root / "bundle.yaml") << text;
  return items;
}

struct EngineRun {
  double ms = -1;
  long peak_kb = 0;
  long before_kb = 0;
  std::size_t reply_bytes = 0;
  std::vector<double> idle_ms;    // "clusters.listContexts" before the scan
  std::vector<double> during_ms;  // the same, sent every 50 ms while the scan runs
};

std::int64_t id_of(const std::string& line) {
  boost::system::error_code ec;
  auto v = bj::parse(line, ec);
  if (ec || !v.is_object() || !v.as_object().contains("id")) return -1;
  return v.at("id").to_number<std::int64_t>();
}

std::string probe(std::int64_t id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"clusters.listContexts","params":{}})" + "\n";
}

EngineRun engine_once(const lumavane::test_cluster::ClusterEnv& env, const fs::path& folder, const Counts& want) {
  EngineRun run;
  lumavane::engine::testing::EngineProcess engine(
      {LUMAVANE_ENGINE_BINARY, {"--kubeconfig", env.kubeconfig_admin()}, false});
  bench::ReplyReader replies(engine.stdout_fd());
  std::string line;
  engine.send(R"({"jsonrpc":"2.0","id":0,"method":"handshake"})"
              "\n");
  if (!replies.next(line, 10s)) return run;
  run.before_kb = bench::status_kb(engine.pid(), "VmRSS:");
  constexpr std::int64_t kScanId = 1;
  std::int64_t next_probe = 100;
  for (int i = 0; i < 40; ++i) {
    const auto sent = std::chrono::steady_clock::now();
    engine.send(probe(next_probe++));
    if (!replies.next(line, 10s)) return run;
    run.idle_ms.push_back(bench::ms_since(sent));
  }
  const auto request = R"({"jsonrpc":"2.0","id":1,"method":"gitops.scan","params":{"path":)" +
                       bj::serialize(bj::string(folder.string())) + "}}\n";
  std::map<std::int64_t, std::chrono::steady_clock::time_point> probes;
  const auto started = std::chrono::steady_clock::now();
  engine.send(request);
  std::string reply;
  auto next_send = started + 50ms;
  while (reply.empty()) {
    if (bench::ms_since(started) > 60000) return run;
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_send) {
      probes[next_probe] = now;
      engine.send(probe(next_probe++));
      next_send = now + 50ms;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_send - now) + 1ms;
    if (!replies.next(line, wait)) continue;
    const auto id = id_of(line);
    if (id == kScanId) {
      run.ms = bench::ms_since(started);
      reply.swap(line);
    } else if (auto it = probes.find(id); it != probes.end()) {
      run.during_ms.push_back(bench::ms_since(it->second));
      probes.erase(it);
    }
  }
  // Probes still on their way when the scan answered.
  while (!probes.empty() && replies.next(line, 5s)) {
    if (auto it = probes.find(id_of(line)); it != probes.end()) {
      run.during_ms.push_back(bench::ms_since(it->second));
      probes.erase(it);
    }
  }
  run.peak_kb = bench::status_kb(engine.pid(), "VmHWM:");
  run.reply_bytes = reply.size();
  boost::system::error_code ec;
  auto parsed = bj::parse(reply, ec);
  if (ec || !parsed.as_object().contains("result")) {
    std::fprintf(stderr, "gitops.scan: %.300s\n", reply.c_str());
    run.ms = -1;
    return run;
  }
  const auto& r = parsed.at("result");
  const auto got = [&](const char* key) { return r.at(key).to_number<int>(); };
  if (got("total") != want.total || got("clean") != want.clean || got("changed") != want.changed ||
      got("missing") != want.missing || got("errors") != 0) {
    std::fprintf(stderr, "gitops.scan: total %d clean %d changed %d missing %d errors %d (want %d %d %d %d 0)\n",
                 got("total"), got("clean"), got("changed"), got("missing"), got("errors"), want.total, want.clean,
                 want.changed, want.missing);
    run.ms = -1;
    return run;
  }
  engine.close_stdin();
  engine.wait();
  return run;
}

// Fewer samples than this during a scan say nothing either way.
constexpr std::size_t kFewestSamples = 10;

// Requests answered during a scan stay at idle levels: the median within
// twice the idle median or 5 ms of it, whichever is more. A scan too short
// to hold enough samples passes.
bool latency_kept(const std::vector<double>& idle, const std::vector<double>& during) {
  if (during.size() < kFewestSamples) return true;
  const double base = bench::median(idle);
  return bench::median(during) <= std::max(2 * base, base + 5);
}

void print_latency(const std::vector<double>& idle, const std::vector<double>& during) {
  std::printf("  clusters.listContexts idle:        median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (%zu)\n",
              bench::median(idle), bench::percentile(idle, 0.95), bench::percentile(idle, 1), idle.size());
  std::printf("  clusters.listContexts during scan: median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (%zu%s)\n",
              bench::median(during), bench::percentile(during, 0.95), bench::percentile(during, 1), during.size(),
              during.size() < kFewestSamples ? ", too few to judge" : "");
}

struct KubectlRun {
  double ms = -1;
  long peak_kb = 0;
};

// Exit 1 (differences found) is kubectl diff's success.
KubectlRun kubectl_once(const lumavane::test_cluster::ClusterEnv& env, const fs::path& folder) {
  KubectlRun run;
  const auto errors = folder.string() + ".kubectl-stderr";
  const auto started = std::chrono::steady_clock::now();
  // Else the child writes out what the parent had not yet.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    if (auto* null = std::freopen("/dev/null", "w", stdout); !null) ::_exit(127);
    if (auto* log = std::freopen(errors.c_str(), "w", stderr); !log) ::_exit(127);
    const auto kubeconfig = env.kubeconfig_admin();
    const auto path = folder.string();
    ::execlp("kubectl", "kubectl", "--kubeconfig", kubeconfig.c_str(), "diff", "-R", "-f", path.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  const auto said = bench::read_file(errors);
  std::error_code ec;
  fs::remove(errors, ec);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    std::fprintf(stderr, "kubectl diff: %.2000s\n", said.c_str());
    return run;
  }
  run.ms = bench::ms_since(started);
  run.peak_kb = usage.ru_maxrss;
  return run;
}

int measure(const Options& o, const lumavane::test_cluster::ClusterEnv& env, const fs::path& folder) {
  std::vector<double> kubectl_ms, engine_ms, idle, during;
  long kubectl_peak = 0, engine_peak = 0, engine_before = 0;
  std::size_t reply = 0;
  for (int r = 0; r < o.runs; ++r) {
    auto k = kubectl_once(env, folder);
    if (k.ms < 0) return bench::fail("kubectl diff failed");
    kubectl_ms.push_back(k.ms);
    kubectl_peak = std::max(kubectl_peak, k.peak_kb);
    auto e = engine_once(env, folder, expected(o.manifests));
    if (e.ms < 0) return bench::fail("engine scan failed");
    engine_ms.push_back(e.ms);
    engine_peak = std::max(engine_peak, e.peak_kb);
    engine_before = e.before_kb;
    reply = e.reply_bytes;
    idle.insert(idle.end(), e.idle_ms.begin(), e.idle_ms.end());
    during.insert(during.end(), e.during_ms.begin(), e.during_ms.end());
  }
  const double kubectl = bench::median(kubectl_ms), engine = bench::median(engine_ms);
  std::printf("\ngitops.scan of %d manifests (reply %.2f MB)\n", o.manifests, static_cast<double>(reply) / 1e6);
  std::printf("  kubectl diff -R -f: median %7.0f ms  (runs: %s), peak RSS %.1f MB\n", kubectl,
              bench::join(kubectl_ms, "%.0f").c_str(), static_cast<double>(kubectl_peak) / 1024);
  std::printf("  engine, cold:       median %7.0f ms  (runs: %s), peak RSS %.1f MB (%.1f MB before the call)\n", engine,
              bench::join(engine_ms, "%.0f").c_str(), static_cast<double>(engine_peak) / 1024,
              static_cast<double>(engine_before) / 1024);
  print_latency(idle, during);
  const bool within = engine < 30000, faster = engine < kubectl, kept = latency_kept(idle, during);
  std::printf("  within the 30 s limit: %s; engine/kubectl %.3f (target < 1): %s; other requests at idle levels: %s\n",
              within ? "met" : "MISSED", engine / kubectl, faster ? "met" : "MISSED", kept ? "met" : "MISSED");
  return within && faster && kept ? 0 : 1;
}

// One file just under the size cap: the time it takes per MiB, and the
// latency of other requests meanwhile.
int measure_big(const Options& o, const lumavane::test_cluster::ClusterEnv& env, const fs::path& folder) {
  const auto bytes = (static_cast<std::size_t>(o.big_mib) << 20) - 4096;
  const int items = write_big_file(folder, bytes);
  const auto size = static_cast<double>(fs::file_size(folder / "bundle.yaml")) / (1 << 20);
  std::vector<double> engine_ms, idle, during;
  long engine_peak = 0;
  for (int r = 0; r < o.runs; ++r) {
    auto e = engine_once(env, folder, Counts{items, 0, 0, items});
    if (e.ms < 0) return bench::fail("engine scan of the large file failed");
    engine_ms.push_back(e.ms);
    engine_peak = std::max(engine_peak, e.peak_kb);
    idle.insert(idle.end(), e.idle_ms.begin(), e.idle_ms.end());
    during.insert(during.end(), e.during_ms.begin(), e.during_ms.end());
  }
  const double engine = bench::median(engine_ms);
  std::printf("\ngitops.scan of one %.2f MiB file (a List of %d deployments, none live)\n", size, items);
  std::printf("  engine, cold: median %7.0f ms  (runs: %s), %.0f ms per MiB, peak RSS %.1f MB\n", engine,
              bench::join(engine_ms, "%.0f").c_str(), engine / size, static_cast<double>(engine_peak) / 1024);
  print_latency(idle, during);
  const bool proportionate = engine / size < 1000, kept = latency_kept(idle, during);
  std::printf("  under a second per MiB: %s; other requests at idle levels: %s\n", proportionate ? "met" : "MISSED",
              kept ? "met" : "MISSED");
  return proportionate && kept ? 0 : 1;
}

asio::awaitable<int> run(Options o, const lumavane::test_cluster::ClusterEnv* env, fs::path folder) {
  auto ex = co_await asio::this_coro::executor;
  auto config = bench::admin_transport(*env);
  config.qps = 0;
  config.request_timeout = 60s;
  auto client = Client::create(ex, config);
  if (!client) co_return bench::fail("client: " + client.error().text());
  auto live = lumavane::bench::gitops::ensure_live(**client, kNamespace, o.manifests, absent);
  if (!co_await std::move(live)) co_return 1;
  int code = measure(o, *env, folder);
  if (o.big_mib > 0 && measure_big(o, *env, folder.string() + "-big") != 0) code = 1;
  if (!o.keep) {
    auto gone = co_await (*client)->async_delete(CallContext::with_timeout(30s),
                                                 ResourcePath::core("namespaces").named(kNamespace));
    if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());
  }
  co_return code;
}

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("gitops_scan_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file,
                    {{"--manifests", &o.manifests}, {"--runs", &o.runs}, {"--big-mib", &o.big_mib}},
                    {{"--keep", &o.keep}});
  if (o.env_file.empty() || o.manifests < 1 || o.runs < 1 || o.big_mib < 0 || o.big_mib > 8) {
    return bench::usage(std::string("gitops_scan_bench ENVFILE [--manifests N] [--runs R] [--big-mib M] [--keep]") +
                        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  char home[] = "/tmp/lumavane-bench-home-XXXXXX";
  char folder[] = "/tmp/lumavane-bench-gitops-XXXXXX";
  if (!::mkdtemp(home) || !::mkdtemp(folder)) return bench::fail("temporary directories");
  ::setenv("HOME", home, 1);
  int code = 1;
  if (write_folder(folder, o.manifests)) {
    code = bench::run_on_loop(run(o, &env, folder));
  } else {
    bench::fail("writing the manifest folder");
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::remove_all(folder, ec);
  fs::remove_all(std::string(folder) + "-big", ec);
  return code;
}
