// Watch starts while a thousand list watches of one context wait for the
// client's rate limit: how soon the newest subscription and the engine's own
// pod watch are current, how long the queue takes to drain, and what stays
// open once every subscription is let go of. See README.md.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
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
  int queued = 1000;
};

// The type is checked first because get_string needs a value that holds a string; anything else is
// no match.
bool is(const bj::value& v, std::string_view s) { return v.is_string() && v.get_string() == s; }

// Reads the notifications received so far, so an id stays in the set once its watch was reported
// current, even after it is unsubscribed. The counts taken from it only grow, and a repeated
// report of one id counts once.
std::set<std::string> current_ids(NotificationSession& engine) {
  std::set<std::string> ids;
  for (const auto& n :
       engine.matching("watch.state", [](const bj::value& p) { return is(p.at("state"), "current"); })) {
    ids.insert(std::string(n.params.at("watchId").as_string()));
  }
  return ids;
}

// Counts the /proc fd links whose target starts with "socket:". A descriptor closed between the
// listing and the read sets `ec` and is left out.
std::size_t sockets_of(pid_t pid) {
  std::size_t n = 0;
  const auto dir = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().rfind("socket:", 0) == 0) ++n;
  }
  return n;
}

int run(const Options& o, const lumavane::test_cluster::ClusterEnv& env) {
  const char* other = std::getenv("LUMAVANE_ENGINE_BIN");
  NotificationSession engine(other ? other : LUMAVANE_ENGINE_BINARY, {"--kubeconfig", env.kubeconfig_admin()}, false);
  if (!engine.handshake()) return bench::fail("no handshake");
  std::this_thread::sleep_for(3s);
  const auto kubectl = "kubectl --kubeconfig " + bench::quoted(env.kubeconfig_admin());
  std::system((kubectl + " create namespace lumavane-bench-starts >/dev/null 2>&1").c_str());
  // A pod left by an earlier run would keep the later `run starts` from creating one, and the
  // ADDED waited for comes from that creation.
  std::system((kubectl + " delete pod -n lumavane-bench-starts starts --wait=false >/dev/null 2>&1").c_str());

  std::vector<std::string> ids;
  // Each subscription names a namespace of its own, starts-bench-0 upward, so each asks for a
  // different list. The reply gives the watchId; that the watch is current is told separately by
  // watch.state, so the loop goes on without waiting for it.
  for (int i = 0; i < o.queued; ++i) {
    auto reply = engine.call("watch.subscribe",
                             R"({"kind":"configmaps","namespace":"starts-bench-)" + std::to_string(i) + "\"}");
    const auto* result = reply.if_contains("result");
    if (!result) return bench::fail("watch.subscribe: " + bj::serialize(reply));
    ids.emplace_back(result->at("watchId").as_string());
  }
  const std::set<std::string> older(ids.begin(), ids.end());
  // Intersects with `older`, so the newest subscription's id is never counted among the queued
  // ones.
  const auto count_older = [&] {
    std::size_t n = 0;
    for (const auto& id : current_ids(engine)) n += older.count(id);
    return n;
  };

  // Taken before the call, so newest_s includes the request's round trip; drained_s counts from
  // here too.
  const auto asked = Clock::now();
  auto reply = engine.call("watch.subscribe", R"({"kind":"configmaps","namespace":"starts-bench-newest"})");
  const std::string newest(reply.at("result").at("watchId").as_string());
  auto first = engine.wait_for(
      "watch.state", [&](const bj::value& p) { return is(p.at("watchId"), newest) && is(p.at("state"), "current"); },
      120s);
  if (!first) return bench::fail("the newest subscription never became current");
  const double newest_s = std::chrono::duration<double>(first->at - asked).count();
  // Read as soon as the newest is current: with 1000 queued and 40 of them current here, it went
  // ahead of 960 older ones.
  const auto older_then = count_older();

  engine.call("clusters.switchContext", R"({"contextName":"lumavane-admin"})");
  // Starts after the switch is answered but before kubectl runs, so pod_s includes kubectl's own
  // time.
  const auto made = Clock::now();
  std::system((kubectl + " run starts -n lumavane-bench-starts --image=registry.example/app:1 --restart=Never "
                         ">/dev/null 2>&1")
                  .c_str());
  auto added = engine.wait_for(
      "pods.changed",
      [](const bj::value& p) { return is(p.at("type"), "ADDED") && is(p.at("pod").at("name"), "starts"); }, 120s);
  if (!added) return bench::fail("the pod watch never told the new pod");
  const double pod_s = std::chrono::duration<double>(added->at - made).count();
  const auto older_at_pod = count_older();

  // Polls every 200 ms, for at most 300 s from here, until each older id has been reported
  // current. The pod step lies between `asked` and this loop, so drained_s covers it as well.
  const auto until = Clock::now() + 300s;
  while (count_older() < older.size() && Clock::now() < until) std::this_thread::sleep_for(200ms);
  const double drained_s = std::chrono::duration<double>(Clock::now() - asked).count();

  for (const auto& id : ids) engine.call("watch.unsubscribe", R"({"watchId":")" + id + "\"}");
  engine.call("watch.unsubscribe", R"({"watchId":")" + newest + "\"}");
  // Current watches linger 30 s with their streams; once they ended, as
  // many again are subscribed to and let go of at once, while queued.
  std::this_thread::sleep_for(35s);
  // The 35 s wait outlasts the linger, so this is the level without the first round's streams,
  // which the later count is held against.
  const auto sockets_before = sockets_of(engine.process().pid());
  std::vector<std::string> again;
  for (int i = 0; i < o.queued; ++i) {
    auto r = engine.call("watch.subscribe",
                         R"({"kind":"configmaps","namespace":"starts-bench-again-)" + std::to_string(i) + "\"}");
    again.emplace_back(r.at("result").at("watchId").as_string());
  }
  for (const auto& id : again) engine.call("watch.unsubscribe", R"({"watchId":")" + id + "\"}");
  const auto current_when_let_go = current_ids(engine).size();
  // 25 s is shorter than the 30 s a current watch lingers, so a watch that became current before
  // its let-go may still have its stream open when the sockets are counted.
  std::this_thread::sleep_for(25s);
  const auto sockets = sockets_of(engine.process().pid());
  const auto current_later = current_ids(engine).size();
  std::system((kubectl + " delete pod -n lumavane-bench-starts starts --wait=false >/dev/null 2>&1").c_str());

  std::printf("| figure | result | target |\n|---|---|---|\n");
  std::printf("| newest subscription current, %d others queued | %.2f s (%zu of them current then) | < 5 s |\n",
              o.queued, newest_s, older_then);
  std::printf(
      "| pod watch restarted: a new pod to its pods.changed | %.2f s (%zu queued watches current then) | < 5 s |\n",
      pod_s, older_at_pod);
  std::printf("| all %d queued watches current | %.1f s | |\n", o.queued, drained_s);
  std::printf("| %d subscribed to and let go of at once: engine's sockets before, 25 s after | %zu, %zu | |\n",
              o.queued, sockets_before, sockets);
  // current_ids still holds the first round, so its ids, the newest included, are taken off: with
  // 1000 queued and all of them current, a total of 1041 prints 40.
  std::printf("| of those, current by the last let-go, by 25 s after | %zu, %zu | |\n",
              current_when_let_go - (older.size() + 1), current_later - (older.size() + 1));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("watch_starts_bench");
  Options o;
  // With nothing queued there would be no older watches to measure the newest against, so a count
  // below 1 is refused.
  if (!bench::parse_args(argc, argv, o.env_file, {{"--queued", &o.queued}}) || o.queued < 1) {
    return bench::usage(std::string("watch_starts_bench ENVFILE [--queued N]") + bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  return run(o, env);
}
