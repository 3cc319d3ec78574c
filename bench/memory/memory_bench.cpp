// The engine's resident memory after three bursts against the local
// cluster: 5,000 list watches subscribed to and let go of, one 64 MB input
// line, and 10,000 "pods.list" calls. Each is measured against the idle
// engine before it: the peak, and the resident size every 5 s for 90 s
// after the burst ended. See README.md.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "support/cluster_env.hpp"
#include "testing/notification_session.hpp"

namespace {

namespace bench = lumavane::bench;
namespace bj = boost::json;
using lumavane::engine::testing::NotificationSession;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string env_file;
  int watches = 5000;
  int lists = 10000;
  int line_mb = 64;
  int after = 90;  // seconds watched after each burst
};

double mb(long kb) { return static_cast<double>(kb) / 1024.0; }

// The resident size every 5 s for `seconds`, from the end of a burst.
std::vector<long> settle(pid_t pid, int seconds) {
  std::vector<long> samples;
  for (int s = 0; s <= seconds; s += 5) {
    samples.push_back(bench::status_kb(pid, "VmRSS:"));
    if (s < seconds) std::this_thread::sleep_for(5s);
  }
  return samples;
}

void report(const char* burst, long idle, long peak, const std::vector<long>& after) {
  std::printf("| %s | %.1f | %.1f |", burst, mb(idle), mb(peak));
  for (std::size_t i = 0; i < after.size(); i += 6) std::printf(" %.1f |", mb(after[i]));
  // The first sample within 50 MB of idle.
  int back = -1;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] - idle <= 50 * 1024) {
      back = static_cast<int>(i) * 5;
      break;
    }
  }
  if (back < 0) {
    std::printf(" not within %zu s |\n", (after.size() - 1) * 5);
  } else {
    std::printf(" %d s |\n", back);
  }
  std::fflush(stdout);
}

// The peak since the last look: the high-water mark only grows, so each
// burst's peak is read as the largest sample taken while it ran.
long sample_peak(pid_t pid, long peak) { return std::max(peak, bench::status_kb(pid, "VmRSS:")); }

int run(const Options& o, const lumavane::test_cluster::ClusterEnv& env) {
  // LUMAVANE_ENGINE_BIN names another engine to measure, as for the desktop program.
  const char* other = std::getenv("LUMAVANE_ENGINE_BIN");
  NotificationSession engine(other ? other : LUMAVANE_ENGINE_BINARY, {"--kubeconfig", env.kubeconfig_admin()}, false);
  if (!engine.handshake()) return bench::fail("no handshake");
  const pid_t pid = engine.process().pid();
  std::this_thread::sleep_for(10s);
  std::printf("| burst | idle MB | peak MB |");
  for (int s = 0; s <= o.after; s += 30) std::printf(" +%d s MB |", s);
  std::printf(" back within 50 MB of idle after |\n|---|---|---|");
  for (int s = 0; s <= o.after; s += 30) std::printf("---|");
  std::printf("---|\n");

  // Watches: subscribed, current (or two minutes), then let go of; they end
  // after their linger.
  {
    const long idle = bench::status_kb(pid, "VmRSS:");
    long peak = idle;
    std::vector<std::string> ids;
    for (int i = 0; i < o.watches; ++i) {
      auto reply =
          engine.call("watch.subscribe", R"({"kind":"configmaps","namespace":"mem-bench-)" + std::to_string(i) + "\"}");
      const auto* result = reply.if_contains("result");
      if (!result) return bench::fail("watch.subscribe: " + bj::serialize(reply));
      ids.emplace_back(result->at("watchId").as_string());
      if (i % 100 == 0) peak = sample_peak(pid, peak);
    }
    const auto until = Clock::now() + 120s;
    while (Clock::now() < until) {
      peak = sample_peak(pid, peak);
      const auto states = engine.call("watch.states", "{}");
      std::size_t current = 0;
      for (const auto& s : states.at("result").at("watches").as_array()) current += s.at("state") == "current";
      if (current >= ids.size()) break;
      std::this_thread::sleep_for(2s);
    }
    peak = sample_peak(pid, peak);
    for (const auto& id : ids) engine.call("watch.unsubscribe", R"({"watchId":")" + id + "\"}");
    // They end after the linger.
    std::this_thread::sleep_for(31s);
    report("5,000 watches, after they ended", idle, peak, settle(pid, o.after));
  }

  // One line past the input limit, discarded.
  {
    const long idle = bench::status_kb(pid, "VmRSS:");
    std::string line(static_cast<std::size_t>(o.line_mb) << 20, 'x');
    line += "\n";
    engine.process().send(line);
    line = {};
    long peak = idle;
    // The reader has read it when the next request is answered.
    engine.call("handshake", "{}", 120s);
    peak = sample_peak(pid, peak);
    report("one 64 MB line", idle, peak, settle(pid, o.after));
  }

  // List calls, 16 at a time.
  {
    const long idle = bench::status_kb(pid, "VmRSS:");
    long peak = idle;
    std::vector<std::thread> callers;
    std::atomic<int> next{0};
    for (int t = 0; t < 16; ++t) {
      callers.emplace_back([&] {
        while (next.fetch_add(1) < o.lists) engine.call("pods.list", R"({"namespace":"all"})", 120s);
      });
    }
    while (next.load() < o.lists) {
      peak = sample_peak(pid, peak);
      std::this_thread::sleep_for(200ms);
    }
    for (auto& c : callers) c.join();
    peak = sample_peak(pid, peak);
    report("10,000 pods.list", idle, peak, settle(pid, o.after));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("memory_bench");
  Options o;
  if (!bench::parse_args(
          argc, argv, o.env_file,
          {{"--watches", &o.watches}, {"--lists", &o.lists}, {"--line-mb", &o.line_mb}, {"--after", &o.after}})) {
    return bench::usage(std::string("memory_bench ENVFILE [--watches N] [--lists N] [--line-mb N] [--after SECONDS]") +
                        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  return run(o, env);
}
