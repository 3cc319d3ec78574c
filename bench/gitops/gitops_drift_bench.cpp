// "gitops.scan" against `kubectl diff -R` in the same run, on two folders:
// 5,000 manifests in sync with the cluster (deployments, services and
// config maps, their live objects as a client-side kubectl apply leaves
// them), and the corpus of public manifests of the integration tests
// (applied as kubectl applies them: kube-prometheus server-side). For each:
// the wall time of both, kubectl's exit status (0: no differences), the
// scan's rows by status, and the dry runs each made, by the API server's
// own count (apiserver_request_total with dry_run="All").
//
//   gitops_drift_bench ENVFILE [--manifests N] [--runs R] [--keep]
//
// It reports and fails nothing: the exit code is 0 whatever the figures,
// and 1 only when the cluster cannot be set up or a scan does not answer.

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
namespace made = lumavane::bench::gitops;

namespace {

constexpr const char* kNamespace = "lumavane-bench-drift";
const fs::path kCorpus = LUMAVANE_PUBLIC_MANIFESTS;

struct Options {
  std::string env_file;
  int manifests = 5000;
  int runs = 1;
  bool keep = false;
};

struct Shell {
  int status = -1;
  std::string out;
};

Shell shell(const std::string& command) {
  Shell r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string kubectl(const lumavane::test_cluster::ClusterEnv& env) {
  return "kubectl --kubeconfig " + bench::quoted(env.kubeconfig_admin()) + " --request-timeout=120s ";
}

// Dry runs the API server has served so far; -1 when its metrics cannot be read.
long dry_runs(const lumavane::test_cluster::ClusterEnv& env) {
  auto r = shell(kubectl(env) + "get --raw /metrics");
  if (r.status != 0) return -1;
  long total = 0;
  std::size_t at = 0;
  while ((at = r.out.find("\napiserver_request_total{", at)) != std::string::npos) {
    const auto end = r.out.find('\n', at + 1);
    const auto line = r.out.substr(at + 1, end - at - 1);
    at = end;
    if (line.find("dry_run=\"All\"") != std::string::npos) total += std::stol(line.substr(line.rfind(' ') + 1));
  }
  return total;
}

// One folder as kubectl diff takes it: each command one part of it.
struct Folder {
  std::string title;
  fs::path path;
  std::vector<std::string> diffs;  // kubectl arguments
};

struct Figures {
  std::vector<double> kubectl_ms, engine_ms;
  int kubectl_status = -1;  // the highest of the folder's commands
  long kubectl_dry_runs = 0, engine_dry_runs = 0;
  int total = 0, clean = 0, changed = 0, missing = 0, errors = 0;
};

// Exit 1 (differences found) is kubectl diff's success.
bool kubectl_once(const lumavane::test_cluster::ClusterEnv& env, const Folder& f, Figures& fig) {
  const auto before = dry_runs(env);
  const auto started = std::chrono::steady_clock::now();
  int worst = 0;
  for (const auto& args : f.diffs) {
    auto r = shell(kubectl(env) + "diff " + args + " >/dev/null");
    if (r.status > 1) {
      std::fprintf(stderr, "kubectl diff %s: %.2000s\n", args.c_str(), r.out.c_str());
    }
    worst = std::max(worst, r.status);
  }
  fig.kubectl_ms.push_back(bench::ms_since(started));
  fig.kubectl_status = worst;
  fig.kubectl_dry_runs = dry_runs(env) - before;
  return true;
}

bool engine_once(const lumavane::test_cluster::ClusterEnv& env, const Folder& f, Figures& fig) {
  lumavane::engine::testing::EngineProcess engine(
      {LUMAVANE_ENGINE_BINARY, {"--kubeconfig", env.kubeconfig_admin()}, false});
  bench::ReplyReader replies(engine.stdout_fd());
  std::string line;
  engine.send(R"({"jsonrpc":"2.0","id":0,"method":"handshake"})"
              "\n");
  if (!replies.next(line, 10s)) return bench::fail("no handshake") == 0;
  const auto before = dry_runs(env);
  const auto request = R"({"jsonrpc":"2.0","id":1,"method":"gitops.scan","params":{"path":)" +
                       bj::serialize(bj::string(f.path.string())) + "}}\n";
  const auto started = std::chrono::steady_clock::now();
  engine.send(request);
  if (!replies.next(line, 60s)) return bench::fail("gitops.scan did not answer") == 0;
  fig.engine_ms.push_back(bench::ms_since(started));
  fig.engine_dry_runs = dry_runs(env) - before;
  engine.close_stdin();
  engine.wait();
  boost::system::error_code ec;
  auto reply = bj::parse(line, ec);
  if (ec || !reply.is_object() || !reply.as_object().contains("result")) {
    return bench::fail("gitops.scan: " + line.substr(0, 300)) == 0;
  }
  const auto& r = reply.at("result");
  const auto count = [&](const char* key) { return r.at(key).to_number<int>(); };
  fig.total = count("total");
  fig.clean = count("clean");
  fig.changed = count("changed");
  fig.missing = count("missing");
  fig.errors = count("errors");
  return true;
}

void report(const Folder& f, const Figures& fig) {
  const double kubectl = bench::median(fig.kubectl_ms), engine = bench::median(fig.engine_ms);
  std::printf("\n%s\n", f.title.c_str());
  std::printf("  kubectl diff -R:      median %9.0f ms (runs: %s); exit %d (%s); %ld dry runs\n", kubectl,
              bench::join(fig.kubectl_ms, "%.0f").c_str(), fig.kubectl_status,
              fig.kubectl_status == 0   ? "no differences"
              : fig.kubectl_status == 1 ? "differences"
                                        : "failed",
              fig.kubectl_dry_runs);
  std::printf(
      "  engine, cold:         median %9.0f ms (runs: %s); %d rows: %d clean, %d changed, %d missing, %d errors;"
      " %ld dry runs\n",
      engine, bench::join(fig.engine_ms, "%.0f").c_str(), fig.total, fig.clean, fig.changed, fig.missing, fig.errors,
      fig.engine_dry_runs);
  std::printf("  engine/kubectl: %.4f\n", engine / kubectl);
}

// The corpus as its README applies it: each definition served before its objects.
bool apply_corpus(const lumavane::test_cluster::ClusterEnv& env) {
  const auto q = [](const fs::path& p) { return bench::quoted(p.string()); };
  const std::vector<std::string> steps = {
      "apply -f " + q(kCorpus / "client-side/kubernetes-website/content/en/examples/customresourcedefinition/"
                                "shirt-resource-definition.yaml"),
      "wait --for condition=established --timeout=60s crd/shirts.stable.example.com",
      "apply -R -f " + q(kCorpus / "client-side"),
      "apply --server-side -f " + q(kCorpus / "server-side/kube-prometheus/manifests/setup"),
      "wait --for condition=established --timeout=60s crd/prometheusrules.monitoring.coreos.com" +
          std::string(" crd/servicemonitors.monitoring.coreos.com"),
      "apply --server-side -R -f " + q(kCorpus / "server-side"),
  };
  const auto started = std::chrono::steady_clock::now();
  for (const auto& step : steps) {
    auto r = shell(kubectl(env) + step + " >/dev/null");
    if (r.status != 0) return bench::fail("kubectl " + step + ": " + r.out) == 0;
  }
  std::printf("applied the corpus in %.1f s\n", bench::ms_since(started) / 1000);
  return true;
}

asio::awaitable<int> run(Options o, const lumavane::test_cluster::ClusterEnv* env, fs::path folder) {
  auto ex = co_await asio::this_coro::executor;
  auto config = bench::admin_transport(*env);
  config.qps = 0;
  config.request_timeout = 60s;
  auto client = Client::create(ex, config);
  if (!client) co_return bench::fail("client: " + client.error().text());
  auto live = made::ensure_live(**client, kNamespace, o.manifests, [](int) { return false; });
  if (!co_await std::move(live)) co_return 1;
  if (!apply_corpus(*env)) co_return 1;

  const std::vector<Folder> folders = {
      {"in-sync folder of " + std::to_string(o.manifests) + " manifests",
       folder,
       {"-R -f " + bench::quoted(folder.string())}},
      {"corpus of public manifests (testing/fixtures/public-manifests)",
       kCorpus,
       {"-R -f " + bench::quoted((kCorpus / "client-side").string()),
        "--server-side -R -f " + bench::quoted((kCorpus / "server-side").string())}},
  };
  int code = 0;
  for (const auto& f : folders) {
    Figures fig;
    for (int r = 0; r < o.runs; ++r) {
      kubectl_once(*env, f, fig);
      if (!engine_once(*env, f, fig)) code = 1;
    }
    if (code == 0) report(f, fig);
  }
  if (!o.keep) {
    auto gone = co_await (*client)->async_delete(CallContext::with_timeout(30s),
                                                 ResourcePath::core("namespaces").named(kNamespace));
    if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());
    auto removed = shell(kubectl(*env) + "delete --ignore-not-found -R -f " + bench::quoted(kCorpus.string()));
    if (removed.status != 0) std::fprintf(stderr, "cleanup: %s\n", removed.out.c_str());
  }
  co_return code;
}

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("gitops_drift_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file, {{"--manifests", &o.manifests}, {"--runs", &o.runs}},
                    {{"--keep", &o.keep}});
  if (o.env_file.empty() || o.manifests < 1 || o.runs < 1) {
    return bench::usage(std::string("gitops_drift_bench ENVFILE [--manifests N] [--runs R] [--keep]") +
                        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  char home[] = "/tmp/lumavane-bench-home-XXXXXX";
  char folder[] = "/tmp/lumavane-bench-drift-XXXXXX";
  if (!::mkdtemp(home) || !::mkdtemp(folder)) return bench::fail("temporary directories");
  ::setenv("HOME", home, 1);
  int code = 1;
  if (made::write_folder(folder, o.manifests, kNamespace, [](int) { return false; })) {
    code = bench::run_on_loop(run(o, &env, folder));
  } else {
    bench::fail("writing the manifest folder");
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::remove_all(folder, ec);
  return code;
}
