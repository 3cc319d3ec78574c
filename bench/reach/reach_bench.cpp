// How long an outage of the API server and its end take to show through the
// engine, and what the probe of a context costs while nothing happens.
//
// The engine reaches the local test cluster through a loopback relay and
// watches the config maps of one namespace, as a screen does. Each round
// takes the server away, in one of two ways: the relay refuses (closes
// every connection and each new one at once), or it holds its bytes with
// every connection left open (a silent server). It times, from that moment,
// the "clusters.connectionChanged" to offline and the watch's "watch.state"
// away from current (whichever comes last: when every screen can say so);
// then, a few seconds later, from the relay passing bytes again, the change
// back to connected and the watch current again. Rounds start at a random
// point of the steady probe's period. Idle, 30 s after start: the /readyz
// requests the API server answers in a minute (on a cluster of its own only
// the probe asks it), and the connections the relay accepts meanwhile.
//
// Targets: silence to not current within 30 s, return to current within 10 s.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "support/cluster_env.hpp"
#include "support/severable_relay.hpp"
#include "testing/notification_session.hpp"

namespace lumavane {
namespace {

namespace bj = boost::json;
using namespace std::chrono_literals;
using engine::testing::Notification;
using engine::testing::NotificationSession;
using engine::testing::text_is;
using Clock = std::chrono::steady_clock;

constexpr const char* kContext = "lumavane-admin";
constexpr const char* kNamespace = "default";

struct Options {
  std::string env_file;
  int rounds = 10;
  int idle_seconds = 60;
};

// A copy of the admin kubeconfig whose server is the relay.
std::string kubeconfig_through(const test_cluster::ClusterEnv& env, unsigned short port) {
  const auto dir = std::filesystem::temp_directory_path() / ("reach-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto copy = (dir / "through-relay.kubeconfig").string();
  std::filesystem::copy_file(env.kubeconfig_admin(), copy, std::filesystem::copy_options::overwrite_existing);
  if (!env.reach_through(copy, port)) bench::fail("the admin kubeconfig names no " + env.server());
  return copy;
}

// The /readyz requests the API server has answered so far, by its own
// count; -1 when it cannot be read. On a cluster of its own, only the
// engine's probe asks it while the benchmark runs.
long readyz_answered(const test_cluster::ClusterEnv& env) {
  const auto command = "kubectl --kubeconfig " + bench::quoted(env.kubeconfig_admin()) +
                       " --request-timeout=20s get --raw /metrics 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  long total = 0;
  bool seen = false;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    const std::string_view l(line);
    if (l.rfind("apiserver_request_total{", 0) != 0 || l.find("subresource=\"/readyz\"") == std::string_view::npos) {
      continue;
    }
    total += std::atol(line + l.rfind(' ') + 1);
    seen = true;
  }
  ::pclose(pipe);
  return seen ? total : -1;
}

class Bench {
 public:
  Bench(const Options& o, const test_cluster::ClusterEnv& env)
      : o_(o),
        env_(env),
        relay_(env.server_address().first, env.server_address().second),
        engine_({"--kubeconfig", kubeconfig_through(env, relay_.port())}, false) {}

  int run() {
    if (!engine_.handshake()) return bench::fail("the engine did not answer the handshake");
    const auto reply =
        engine_.call("watch.subscribe", std::string(R"({"kind":"configmaps","namespace":")") + kNamespace + "\"}");
    if (!reply.contains("result")) return bench::fail("watch.subscribe: " + bj::serialize(reply));
    watch_ = std::string(reply.at("result").at("watchId").as_string());
    if (!wait_back(0, 60s)) return bench::fail("the watch never became current");

    // Idle: nothing but the probe and the watches' bookmarks, once the
    // start-up's reads and watches have settled.
    std::this_thread::sleep_for(30s);
    const auto before = relay_.accepted();
    const auto probes_before = readyz_answered(env_);
    std::this_thread::sleep_for(std::chrono::seconds(o_.idle_seconds));
    const auto minutes = static_cast<double>(o_.idle_seconds) / 60.0;
    const double connections = static_cast<double>(relay_.accepted() - before) / minutes;
    const double probes = static_cast<double>(readyz_answered(env_) - probes_before) / minutes;

    std::mt19937 random(1);
    bool met = true;
    std::printf("%d rounds each; outage -> offline and not current, return -> connected and current\n", o_.rounds);
    for (const char* way : {"refused", "silent"}) {
      std::vector<double> down, back;
      for (int round = 0; round < o_.rounds; ++round) {
        // A random point of the steady probe's 15 s period.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 15000)(random)));
        const auto mark = engine_.notification_count();
        const auto gone = Clock::now();
        std::string(way) == "refused" ? relay_.cut() : relay_.hold();
        const auto offline = wait_down(mark, 90s);
        if (!offline) return bench::fail(std::string(way) + ": the outage was never seen");
        down.push_back(std::chrono::duration<double, std::milli>(*offline - gone).count());
        std::this_thread::sleep_for(3s);
        const auto again = engine_.notification_count();
        const auto returned = Clock::now();
        std::string(way) == "refused" ? relay_.restore() : relay_.release();
        const auto current = wait_back(again, 90s);
        if (!current) return bench::fail(std::string(way) + ": the return was never seen");
        back.push_back(std::chrono::duration<double, std::milli>(*current - returned).count());
      }
      const double down_p95 = bench::percentile(down, 0.95), back_p95 = bench::percentile(back, 0.95);
      std::printf("%-8s outage -> not current: median %7.0f ms  p95 %7.0f ms  max %7.0f ms\n", way,
                  bench::percentile(down, 0.5), down_p95, bench::percentile(down, 1.0));
      std::printf("%-8s return -> current:     median %7.0f ms  p95 %7.0f ms  max %7.0f ms\n", way,
                  bench::percentile(back, 0.5), back_p95, bench::percentile(back, 1.0));
      met = met && bench::percentile(down, 1.0) <= 30000 && bench::percentile(back, 1.0) <= 10000;
    }
    std::printf(
        "idle, one context in use: %.1f probes (/readyz, as the API server counts them) and %.1f new "
        "connections a minute\n",
        probes, connections);
    std::printf("outage seen within 30 s, return within 10 s, every round: %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
  }

 private:
  bool is(const Notification& n, const char* method) const { return n.method == method; }
  bool of_context(const Notification& n, const char* status) const {
    return is(n, "clusters.connectionChanged") && text_is(n.params.at("context"), kContext) &&
           n.params.at("status") == status;
  }
  bool of_watch(const Notification& n, bool current) const {
    return is(n, "watch.state") && text_is(n.params.at("watchId"), watch_) &&
           (n.params.at("state") == "current") == current;
  }

  // When both the context and the watch said `connected`/current (or the
  // opposite) after notification `from`: the later of the two.
  template <class Context, class Watch>
  std::optional<Clock::time_point> both(std::size_t from, std::chrono::milliseconds limit, Context context,
                                        Watch watch) {
    const auto until = Clock::now() + limit;
    for (;;) {
      std::optional<Clock::time_point> a, b;
      const auto all = engine_.notifications();
      for (std::size_t i = from; i < all.size(); ++i) {
        if (!a && context(all[i])) a = all[i].at;
        if (!b && watch(all[i])) b = all[i].at;
      }
      if (a && b) return std::max(*a, *b);
      if (Clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
  }
  std::optional<Clock::time_point> wait_down(std::size_t from, std::chrono::milliseconds limit) {
    return both(
        from, limit, [this](const Notification& n) { return of_context(n, "offline"); },
        [this](const Notification& n) { return of_watch(n, false); });
  }
  std::optional<Clock::time_point> wait_back(std::size_t from, std::chrono::milliseconds limit) {
    return both(
        from, limit, [this](const Notification& n) { return of_context(n, "connected"); },
        [this](const Notification& n) { return of_watch(n, true); });
  }

  const Options o_;
  const test_cluster::ClusterEnv& env_;
  test_cluster::SeverableRelay relay_;
  NotificationSession engine_;
  std::string watch_;
};

}  // namespace
}  // namespace lumavane

int main(int argc, char** argv) {
  using namespace lumavane;
  bench::set_program_name("reach_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file, {{"--rounds", &o.rounds}, {"--idle", &o.idle_seconds}});
  if (o.env_file.empty() || o.rounds < 1 || o.idle_seconds < 1) {
    return bench::usage(std::string("reach_bench ENVFILE [--rounds N] [--idle SECONDS]") + bench::kEnvFileNote);
  }
  auto env = test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  Bench bench(o, env);
  return bench.run();
}
