// Watch starts against the local cluster while a thousand list watches of
// one context wait for the client's rate limit: the engine's own pod watch
// and the newest subscription are not behind them, and starts let go of are
// dropped rather than opened for nobody.

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/live_cluster.hpp"
#include "testing/notification_session.hpp"

namespace lumavane::live_it {
namespace {

namespace bj = boost::json;
using namespace std::chrono_literals;
using engine::testing::member;
using engine::testing::Notification;
using engine::testing::NotificationSession;
using engine::testing::text_is;
using workloads_it::TestNamespace;

constexpr int kQueued = 1000;

std::string subscribe(NotificationSession& engine, const std::string& ns) {
  const auto reply = engine.call("watch.subscribe", R"({"kind":"configmaps","namespace":")" + ns + "\"}");
  const auto* result = reply.if_contains("result");
  EXPECT_TRUE(result) << bj::serialize(reply);
  return result ? std::string(result->at("watchId").as_string()) : std::string();
}

// The watches that have said "current", among the notifications so far.
std::set<std::string> current(const std::vector<Notification>& notes) {
  std::set<std::string> ids;
  for (const auto& n : notes) {
    if (n.method == "watch.state" && text_is(n.params.at("state"), "current")) {
      ids.insert(std::string(n.params.at("watchId").as_string()));
    }
  }
  return ids;
}

std::vector<std::string> queue_up(NotificationSession& engine, const std::string& prefix) {
  std::vector<std::string> ids;
  for (int i = 0; i < kQueued; ++i) ids.push_back(subscribe(engine, prefix + std::to_string(i)));
  return ids;
}

TEST(WatchStarts, ThePodWatchAndTheNewestSubscriptionDoNotWaitBehindTheQueue) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "fair-it-pods");
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  const auto queued = queue_up(engine, "fair-it-q");
  const std::set<std::string> older(queued.begin(), queued.end());

  // The newest screen's subscription goes first.
  const auto newest = subscribe(engine, "fair-it-newest");
  auto first = engine.wait_for(
      "watch.state",
      [&](const bj::value& p) { return text_is(p.at("watchId"), newest) && text_is(p.at("state"), "current"); }, 60s);
  ASSERT_TRUE(first) << engine.process().log();
  std::size_t older_current = 0;
  for (const auto& id : current(engine.notifications())) older_current += older.count(id);
  // Served before most of the older starts, not after them.
  EXPECT_LT(older_current, older.size() / 2) << "the newest waited for the older starts";

  // The pod watch, started again while the queue is long, follows a new pod
  // before the queue has drained.
  const auto switched = engine.call("clusters.switchContext", R"({"contextName":"lumavane-admin"})");
  ASSERT_TRUE(switched.contains("result")) << bj::serialize(switched);
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"fair"},
      "spec":{"containers":[{"name":"app","image":"registry.example/app:1"}]}})")
                .status,
            0);
  auto added = engine.wait_for(
      "pods.changed",
      [&](const bj::value& p) {
        return text_is(member(p, "type"), "ADDED") && text_is(member(p, "pod", "name"), "fair") &&
               text_is(member(p, "pod", "namespace"), ns.name());
      },
      60s);
  ASSERT_TRUE(added) << engine.process().log();
  older_current = 0;
  for (const auto& id : current(engine.notifications())) older_current += older.count(id);
  EXPECT_LT(older_current, older.size() / 2) << "the pod watch waited for the list watches' starts";
  EXPECT_EQ(engine.process().log().find("client rate limiter"), std::string::npos) << engine.process().log();
}

TEST(WatchStarts, StartsLetGoOfLeaveTheQueue) {
  LUMAVANE_REQUIRE_CLUSTER();
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  const auto queued = queue_up(engine, "fair-it-gone");
  for (const auto& id : queued) {
    const auto reply = engine.call("watch.unsubscribe", R"({"watchId":")" + id + "\"}");
    ASSERT_TRUE(reply.contains("result")) << bj::serialize(reply);
  }
  // Only watches already current linger; none is still starting.
  const auto states = engine.call("watch.states", "{}");
  const auto let_go = engine.notification_count();
  const auto before = current(engine.notifications());
  ASSERT_TRUE(states.contains("result")) << bj::serialize(states);
  for (const auto& s : states.at("result").at("watches").as_array()) {
    EXPECT_TRUE(text_is(s.at("state"), "current")) << bj::serialize(s);
    EXPECT_EQ(s.at("subscribers"), 0) << bj::serialize(s);
  }
  // And no start goes on for nobody: what was queued becomes current no more.
  std::this_thread::sleep_for(3s);
  const auto notes = engine.notifications();
  std::size_t later = 0;
  for (std::size_t i = let_go; i < notes.size(); ++i) {
    if (notes[i].method == "watch.state" && text_is(notes[i].params.at("state"), "current") &&
        !before.count(std::string(notes[i].params.at("watchId").as_string()))) {
      ++later;
    }
  }
  EXPECT_EQ(later, 0u);
  EXPECT_LT(before.size(), queued.size());
}

}  // namespace
}  // namespace lumavane::live_it
