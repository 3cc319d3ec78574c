// Live notifications that need the cluster to themselves: the overview
// debounce of a burst and of steady churn (no other test's pods may change
// meanwhile) and a stop and restart of the API server.

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"
#include "testing/notification_session.hpp"

namespace lumavane::notifications_it {
namespace {

namespace bj = boost::json;
using namespace std::chrono_literals;
using engine::testing::Notification;
using engine::testing::NotificationSession;
using engine::testing::text_is;
using workloads_it::Kubectl;
using workloads_it::TestNamespace;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }
const Kubectl& kubectl() {
  static const Kubectl k(env().kubeconfig_admin());
  return k;
}

std::string pods_manifest(int count, const std::string& prefix) {
  std::string items;
  for (int i = 0; i < count; ++i) {
    if (i) items += ",";
    items += R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + prefix + std::to_string(i) +
             R"("},"spec":{"containers":[{"name":"app","image":"registry.example/app:1"}]}})";
  }
  return R"({"apiVersion":"v1","kind":"List","items":[)" + items + "]}";
}

bool any(const bj::value&) { return true; }

TEST(NotificationsSerial, ABurstOfPodChangesGivesOneOverviewChangedAfterItsLastChange) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "notify-it-burst");
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  ASSERT_TRUE(engine.call("pods.list", R"({"namespace":"all"})").contains("result"));
  // The first stream reports every existing pod: let that settle.
  std::this_thread::sleep_for(1500ms);
  const auto mark = engine.notification_count();
  ASSERT_EQ(kubectl().apply(ns.name(), pods_manifest(10, "burst-")).status, 0);
  // Settled: no pod change for 2 s.
  const auto until = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "pod changes never settled";
    auto pods = engine.matching("pods.changed", any);
    if (!pods.empty() && std::chrono::steady_clock::now() - pods.back().at > 2s) break;
    std::this_thread::sleep_for(200ms);
  }
  auto all = engine.notifications();
  std::vector<Notification> seen(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
  int pod_changes = 0, overviews = 0, long_gaps = 0, short_gaps = 0;
  std::optional<std::chrono::steady_clock::time_point> last_pod;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].method == "pods.changed") {
      ++pod_changes;
      last_pod = seen[i].at;
      // The quiet time after this change, up to the next pod change or the end.
      auto next = std::chrono::steady_clock::now();
      for (std::size_t j = i + 1; j < seen.size(); ++j) {
        if (seen[j].method == "pods.changed") {
          next = seen[j].at;
          break;
        }
      }
      if (next - seen[i].at >= 450ms) ++long_gaps;
      if (next - seen[i].at >= 350ms) ++short_gaps;
    } else if (seen[i].method == "clusters.overviewChanged") {
      ++overviews;
      ASSERT_TRUE(last_pod) << "overview changed before any pod change";
      EXPECT_GE(seen[i].at - *last_pod, 350ms) << "announced before the burst settled";
      EXPECT_EQ(bj::serialize(seen[i].params), R"({"context":"lumavane-admin"})");
    }
  }
  EXPECT_GE(pod_changes, 10);
  // One announcement per settled burst, never one per change.
  EXPECT_GE(overviews, 1);
  EXPECT_GE(overviews, long_gaps);
  EXPECT_LE(overviews, short_gaps);
  EXPECT_LT(overviews, pod_changes);
}

TEST(NotificationsSerial, SteadyPodChangesStillAnnounceTheOverviewEveryTwoSeconds) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "notify-it-churn");
  ASSERT_EQ(kubectl().apply(ns.name(), pods_manifest(4, "churn-")).status, 0);
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  // The page lists its pods first; the watch starts where that list ends.
  ASSERT_TRUE(engine.call("pods.list", R"({"namespace":"all"})").contains("result"));
  std::this_thread::sleep_for(1500ms);
  const auto mark = engine.notification_count();

  // A label change every 100 ms for 8 s, far closer than the 400 ms the
  // trailing delay waits for: the kubectl runs overlap instead of queueing.
  const auto labels = workloads_it::run(
      "for i in $(seq 80); do kubectl --kubeconfig " + workloads_it::shell_quote(env().kubeconfig_admin()) + " -n " +
      workloads_it::shell_quote(ns.name()) +
      " label pod churn-$((i % 4)) tick=$i --overwrite >/dev/null 2>&1 & sleep 0.1; done; wait");
  ASSERT_EQ(labels.status, 0) << labels.out;
  std::this_thread::sleep_for(3s);

  auto all = engine.notifications();
  std::vector<std::chrono::steady_clock::time_point> changes, overviews;
  for (auto it = all.begin() + static_cast<std::ptrdiff_t>(mark); it != all.end(); ++it) {
    if (it->method == "pods.changed" && text_is(it->params.at("pod").at("namespace"), ns.name())) {
      changes.push_back(it->at);
    } else if (it->method == "clusters.overviewChanged") {
      overviews.push_back(it->at);
    }
  }
  ASSERT_GE(changes.size(), 40u) << "the label changes did not come through";
  std::chrono::steady_clock::duration widest{};
  for (std::size_t i = 1; i < changes.size(); ++i) widest = std::max(widest, changes[i] - changes[i - 1]);

  // From the first change of the churn to its last, no stretch without an
  // announcement is longer than the maximum wait (with room for delivery).
  constexpr auto bound = 2500ms;
  auto since = changes.front();
  int during = 0;
  for (auto at : overviews) {
    if (at < changes.front()) continue;
    if (at > changes.back()) break;
    EXPECT_LE(at - since, bound) << "widest gap between pod changes: " << (widest / 1ms) << " ms";
    since = at;
    ++during;
  }
  EXPECT_LE(changes.back() - since, bound) << "widest gap between pod changes: " << (widest / 1ms) << " ms";
  // Still a debounce: a few announcements, not one per change.
  EXPECT_GE(during, 3);
  EXPECT_LE(static_cast<std::size_t>(during), changes.size() / 4);
  // The churn's end is announced too, once it settled.
  ASSERT_FALSE(overviews.empty());
  EXPECT_GT(overviews.back(), changes.back());
}

TEST(NotificationsSerial, WatchesSurviveARestartOfTheApiServer) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "notify-it-restart");
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  // The page lists its pods first; the watch sends what the list does not hold.
  ASSERT_TRUE(engine.call("pods.list", R"({"namespace":"all"})").contains("result"));
  ASSERT_TRUE(workloads_it::eventually(
      [&] { return engine.process().log().find("Pod watch stream established") != std::string::npos; }, 10s));

  ASSERT_TRUE(env().stop_apiserver());
  ASSERT_TRUE(workloads_it::eventually(
      [&] { return engine.process().log().find("(retrying in 2s)") != std::string::npos; }, 20s))
      << engine.process().log();
  ASSERT_TRUE(env().start_apiserver());

  const auto mark = engine.notification_count();
  ASSERT_EQ(kubectl().apply(ns.name(), pods_manifest(1, "after-restart-")).status, 0);
  auto added = engine.wait_for(
      "pods.changed",
      [&](const bj::value& p) {
        return text_is(p.at("pod").at("namespace"), ns.name()) && p.at("pod").at("name") == "after-restart-0";
      },
      40s, mark);
  ASSERT_TRUE(added) << engine.process().log();
  const auto log = engine.process().log();
  EXPECT_NE(log.find("Pod watch channel closed by server, reconnecting..."), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to open Pod watch stream: "), std::string::npos) << log;
  EXPECT_NE(log.find("(retrying in 1s)"), std::string::npos) << log;
}

}  // namespace
}  // namespace lumavane::notifications_it
