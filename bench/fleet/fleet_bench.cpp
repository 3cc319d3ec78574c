// Fleet overview benchmark: "clusters.fleetOverview" over twelve contexts
// (the local test cluster under nine names, two clusters that refuse
// connections and one that accepts them and never answers) against the
// slowest single "clusters.overview" of the nine names in the same run.
// Every run starts cold: a fresh engine for the fleet, another one for the
// single overviews, so every context's first read builds its client and
// connections. Target: the fleet within 1.2 times the slowest single
// overview plus the hanging cluster's own limit (6 s), which holds only when
// the contexts are read side by side and the hanging one costs only its own
// limit.
//
//   fleet_bench ENVFILE [--runs R]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "support/cluster_env.hpp"
#include "support/hanging_server.hpp"
#include "testing/engine_process.hpp"

namespace bj = boost::json;
using namespace std::chrono_literals;
namespace bench = lumavane::bench;
using lumavane::engine::testing::EngineProcess;

namespace {

constexpr double kHangingLimitMs = 6000;
constexpr int kLocalNames = 9;

struct Run {
  int status = -1;
  std::string out;
};

Run run(const std::string& command) {
  Run r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

// The admin kubeconfig with eight more names of its context, two refusing
// clusters and the hanging one; the local names into `local`.
std::optional<std::string> fleet_kubeconfig(const std::string& admin, const std::filesystem::path& dir,
                                            unsigned short hanging_port, std::vector<std::string>& local) {
  std::filesystem::create_directories(dir);
  auto copy = (dir / "fleet.kubeconfig").string();
  std::filesystem::copy_file(admin, copy, std::filesystem::copy_options::overwrite_existing);
  const std::string k = "kubectl --kubeconfig " + bench::quoted(copy) + " config ";
  auto view = run(k + "view -o json");
  boost::system::error_code ec;
  auto v = bj::parse(view.out, ec);
  if (ec || view.status != 0) return std::nullopt;
  const auto& first = v.at("contexts").at(0);
  const std::string name(first.at("name").as_string());
  const std::string cluster(first.at("context").at("cluster").as_string());
  const std::string user(first.at("context").at("user").as_string());
  local = {name};
  std::vector<std::string> commands{
      "set-cluster refused-1 --server=https://127.0.0.1:1",
      "set-context refused-1 --cluster=refused-1 --user=" + user,
      "set-cluster refused-2 --server=https://127.0.0.1:2",
      "set-context refused-2 --cluster=refused-2 --user=" + user,
      "set-cluster hanging --server=" + std::string(lumavane::test_cluster::kHangingPlaceholder),
      "set-context hanging --cluster=hanging --user=" + user,
  };
  for (int i = 1; i < kLocalNames; ++i) {
    local.push_back("local-" + std::to_string(i));
    commands.push_back("set-context " + local.back() + " --cluster=" + cluster + " --user=" + user);
  }
  for (const auto& args : commands) {
    if (run(k + args + " 2>&1").status != 0) return std::nullopt;
  }
  if (!lumavane::test_cluster::point_at_hanging_server(copy, hanging_port)) return std::nullopt;
  return copy;
}

class Engine {
 public:
  explicit Engine(const std::string& kubeconfig) : p_({LUMAVANE_ENGINE_BINARY, {"--kubeconfig", kubeconfig}, false}) {}
  ~Engine() {
    p_.close_stdin();
    p_.wait(30s);
  }
  // The reply line of one call (notifications skipped), and its time in ms
  // from writing the request to reading the reply.
  std::optional<bj::object> call(const std::string& method, const std::string& params, double* took = nullptr) {
    const int id = ++next_id_;
    const auto started = std::chrono::steady_clock::now();
    p_.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params +
            "}\n");
    const auto until = started + 40s;
    while (std::chrono::steady_clock::now() < until) {
      auto line = p_.read_line(40s);
      if (!line) return std::nullopt;
      boost::system::error_code ec;
      auto v = bj::parse(*line, ec);
      const auto* o = ec ? nullptr : v.if_object();
      if (o && o->contains("id") && o->at("id") == bj::value(id)) {
        if (took) *took = bench::ms_since(started);
        return *o;
      }
    }
    return std::nullopt;
  }

 private:
  EngineProcess p_;
  int next_id_ = 0;
};

// Each context of a fleet reply: its status, pods counted, what it left
// unread and why it failed, so a big cluster read as online can be told
// from one read as offline.
void print_rows(const bj::value& clusters, double took) {
  std::printf("first run's clusters.fleetOverview (%.1f ms):\n", took);
  for (const auto& c : clusters.as_array()) {
    const auto* unread = c.as_object().if_contains("unread");
    const auto* error = c.as_object().if_contains("error");
    std::printf("  %-16s %-9s pods %-7lld unread %s%s%s\n", std::string(c.at("contextName").as_string()).c_str(),
                std::string(c.at("status").as_string()).c_str(),
                static_cast<long long>(c.at("totalPods").to_number<double>()),
                unread ? bj::serialize(*unread).c_str() : "[]", error ? "  error: " : "",
                error ? std::string(error->as_string()).c_str() : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("fleet_bench");
  std::string env_file;
  int runs = 5;
  bench::parse_args(argc, argv, env_file, {{"--runs", &runs}});
  if (env_file.empty() || runs < 1)
    return bench::usage(std::string("fleet_bench ENVFILE [--runs R]") + bench::kEnvFileNote);
  auto env = lumavane::test_cluster::ClusterEnv::load(env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;

  lumavane::test_cluster::HangingServer hanging;
  const auto dir = std::filesystem::temp_directory_path() / ("lumavane-fleet-bench-" + std::to_string(::getpid()));
  std::vector<std::string> local;
  auto kubeconfig = fleet_kubeconfig(env.kubeconfig_admin(), dir, hanging.port(), local);
  if (!kubeconfig) return bench::fail("could not write the fleet kubeconfig");
  // The same fleet without the hanging cluster, to see the reads side by side.
  const auto quiet = (dir / "fleet-without-hanging.kubeconfig").string();
  std::filesystem::copy_file(*kubeconfig, quiet, std::filesystem::copy_options::overwrite_existing);
  if (run("kubectl --kubeconfig " + bench::quoted(quiet) + " config delete-context hanging >/dev/null 2>&1").status !=
      0)
    return bench::fail("could not write the fleet kubeconfig without the hanging cluster");
  // The engine keeps its data directory in the home directory.
  ::setenv("HOME", dir.c_str(), 1);

  std::vector<double> fleet_ms, slowest_ms, quiet_ms;
  for (int r = 0; r < runs; ++r) {
    double fleet = 0;
    {
      Engine engine(*kubeconfig);
      if (!engine.call("handshake", "{}")) return bench::fail("engine did not start");
      auto reply = engine.call("clusters.fleetOverview", "{}", &fleet);
      if (!reply || !reply->contains("result")) return bench::fail("fleet overview failed");
      const auto& totals = reply->at("result").at("totals");
      if (r == 0) print_rows(reply->at("result").at("clusters"), fleet);
      if (totals.at("total") != 12 || totals.at("offline") != 3)
        return bench::fail("unexpected fleet: " + bj::serialize(totals));
    }
    double without_hanging = 0;
    {
      Engine engine(quiet);
      if (!engine.call("handshake", "{}")) return bench::fail("engine did not start");
      auto reply = engine.call("clusters.fleetOverview", "{}", &without_hanging);
      if (!reply || !reply->contains("result")) return bench::fail("fleet overview failed");
    }
    double slowest = 0;
    {
      Engine engine(*kubeconfig);
      if (!engine.call("handshake", "{}")) return bench::fail("engine did not start");
      for (const auto& name : local) {
        double took = 0;
        auto reply = engine.call("clusters.overview", bj::serialize(bj::object{{"contextName", name}}), &took);
        if (!reply || !reply->contains("result")) return bench::fail("overview of " + name + " failed");
        slowest = std::max(slowest, took);
      }
    }
    fleet_ms.push_back(fleet);
    slowest_ms.push_back(slowest);
    quiet_ms.push_back(without_hanging);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);

  const double fleet = bench::median(fleet_ms), slowest = bench::median(slowest_ms);
  const double target = 1.2 * slowest + kHangingLimitMs;
  std::printf("contexts: %d local names, 2 refusing, 1 hanging\n", kLocalNames);
  std::printf("slowest single overview: median %7.1f ms  (runs: %s)\n", slowest,
              bench::join(slowest_ms, "%.1f").c_str());
  std::printf("clusters.fleetOverview:  median %7.1f ms  (runs: %s)\n", fleet, bench::join(fleet_ms, "%.1f").c_str());
  std::printf("without the hanging one:  median %7.1f ms  (runs: %s; 11 contexts)\n", bench::median(quiet_ms),
              bench::join(quiet_ms, "%.1f").c_str());
  std::printf("fleet minus the hanging limit: %.1f ms = %.2f times the slowest single overview\n",
              fleet - kHangingLimitMs, (fleet - kHangingLimitMs) / slowest);
  std::printf("target <= 1.2 x slowest + 6000 ms = %.1f ms: %s\n", target, fleet <= target ? "met" : "MISSED");
  return fleet <= target ? 0 : 1;
}
