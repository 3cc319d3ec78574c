// Live notifications that need the cluster to themselves: the overview
// debounce of a burst and of steady churn (no other test's pods may change
// meanwhile) and a stop and restart of the API server.

#include <signal.h>

#include <algorithm>
#include <set>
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
using engine::testing::member;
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

auto in_namespace(const std::string& ns) {
  return [ns](const bj::value& p) { return text_is(member(p, "pod", "namespace"), ns); };
}

bool watch_established(NotificationSession& engine) {
  return workloads_it::eventually(
      [&] { return engine.process().log().find("Pod watch stream established") != std::string::npos; });
}

// The pods of `ns`, all Ready: KWOK has made every change it makes to them.
bool all_ready(const std::string& ns) {
  const auto r = kubectl()("wait --for=condition=Ready --timeout=120s pods --all -n " + workloads_it::shell_quote(ns));
  EXPECT_EQ(r.status, 0) << r.out;
  return r.status == 0;
}

// Indexes of the notifications from `from` on: pod changes in `ns` and
// overview announcements. Indexes keep the order the engine wrote them in.
struct Seen {
  std::vector<std::size_t> changes, overviews;
};
Seen seen(const std::vector<Notification>& all, std::size_t from, const std::string& ns) {
  Seen out;
  for (std::size_t i = from; i < all.size(); ++i) {
    if (all[i].method == "pods.changed" && in_namespace(ns)(all[i].params)) out.changes.push_back(i);
    if (all[i].method == "clusters.overviewChanged") out.overviews.push_back(i);
  }
  return out;
}

TEST(NotificationsSerial, ABurstOfPodChangesGivesOneOverviewChangedAfterItsLastChange) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "notify-it-burst");
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  ASSERT_TRUE(engine.call("pods.list", R"({"namespace":"all"})").contains("result"));
  ASSERT_TRUE(watch_established(engine)) << engine.process().log();
  // The engine is stopped while the pods are made and made Ready, so every
  // change of the burst waits on its watch and comes in one read, however
  // slowly a loaded machine makes them.
  engine.process().signal(SIGSTOP);
  const auto mark = engine.notification_count();
  const auto made = kubectl().apply(ns.name(), pods_manifest(10, "burst-"));
  const bool ready = made.status == 0 && all_ready(ns.name());
  engine.process().signal(SIGCONT);
  ASSERT_EQ(made.status, 0) << made.out;
  ASSERT_TRUE(ready);

  // Every pod's Ready state reported, and an announcement after the last change.
  const auto settled = [&] {
    const auto all = engine.notifications();
    const auto s = seen(all, mark, ns.name());
    std::set<std::string> ready_pods;
    for (auto i : s.changes) {
      if (text_is(all[i].params.at("pod").at("ready"), "1/1"))
        ready_pods.insert(std::string(all[i].params.at("pod").at("name").as_string()));
    }
    return ready_pods.size() == 10 && !s.overviews.empty() && s.overviews.back() > s.changes.back();
  };
  ASSERT_TRUE(workloads_it::eventually(settled)) << "no announcement after the burst\n" << engine.process().log();
  const auto all = engine.notifications();
  const auto s = seen(all, mark, ns.name());
  for (auto i : s.overviews) EXPECT_EQ(bj::serialize(all[i].params), R"({"context":"lumavane-admin"})");
  EXPECT_GE(s.changes.size(), 10u);
  // One announcement for the burst, never one per change.
  EXPECT_LT(s.overviews.size(), s.changes.size());
}

TEST(NotificationsSerial, SteadyPodChangesStillAnnounceTheOverviewEveryTwoSeconds) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "notify-it-churn");
  ASSERT_EQ(kubectl().apply(ns.name(), pods_manifest(4, "churn-")).status, 0);
  ASSERT_TRUE(all_ready(ns.name()));
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  // The page lists its pods first; the watch starts where that list ends.
  ASSERT_TRUE(engine.call("pods.list", R"({"namespace":"all"})").contains("result"));
  ASSERT_TRUE(watch_established(engine)) << engine.process().log();
  const auto mark = engine.notification_count();

  // A label change every 100 ms for 8 s, far closer than the 400 ms the
  // trailing delay waits for: the kubectl runs overlap instead of queueing.
  const auto labels = workloads_it::run(
      "for i in $(seq 80); do kubectl --kubeconfig " + workloads_it::shell_quote(env().kubeconfig_admin()) + " -n " +
      workloads_it::shell_quote(ns.name()) +
      " label pod churn-$((i % 4)) tick=$i --overwrite >/dev/null 2>&1 & sleep 0.1; done; wait");
  ASSERT_EQ(labels.status, 0) << labels.out;
  // A pod made after the churn: the watch reports it after every change before it.
  ASSERT_EQ(kubectl().apply(ns.name(), pods_manifest(1, "churn-end-")).status, 0);
  const auto end = engine.wait_for(
      "pods.changed",
      [&](const bj::value& p) {
        return in_namespace(ns.name())(p) && text_is(member(p, "pod", "name"), "churn-end-0");
      },
      60s, mark);
  ASSERT_TRUE(end) << engine.process().log();

  auto all = engine.notifications();
  std::vector<std::size_t> changes;
  for (auto i : seen(all, mark, ns.name()).changes) {
    if (std::string_view(all[i].params.at("pod").at("name").as_string()).starts_with("churn-end-")) break;
    changes.push_back(i);
  }
  ASSERT_GE(changes.size(), 40u) << "the label changes did not come through";
  // The churn's end is announced too, once it settled.
  ASSERT_TRUE(engine.wait_for("clusters.overviewChanged", any, 60s, changes.back() + 1)) << engine.process().log();

  // Announced while the changes went on, not only once they stopped: the
  // trailing delay alone would wait for the churn's end.
  all = engine.notifications();
  std::size_t during = 0;
  for (auto i : seen(all, mark, ns.name()).overviews) during += i > changes.front() && i < changes.back();
  EXPECT_GE(during, 2u);
  // Still a debounce: the changes are announced in fewer overviews than
  // there were changes.
  EXPECT_LT(during, changes.size()) << changes.size() << " changes";
}

TEST(NotificationsSerial, WatchesSurviveARestartOfTheApiServer) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "notify-it-restart");
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  // The page lists its pods first; the watch sends what the list does not hold.
  ASSERT_TRUE(engine.call("pods.list", R"({"namespace":"all"})").contains("result"));
  ASSERT_TRUE(watch_established(engine)) << engine.process().log();

  ASSERT_TRUE(env().stop_apiserver());
  ASSERT_TRUE(workloads_it::eventually([&] {
    return engine.process().log().find("(retrying in 2s)") != std::string::npos;
  })) << engine.process().log();
  ASSERT_TRUE(env().start_apiserver());

  const auto mark = engine.notification_count();
  ASSERT_EQ(kubectl().apply(ns.name(), pods_manifest(1, "after-restart-")).status, 0);
  auto added = engine.wait_for(
      "pods.changed",
      [&](const bj::value& p) {
        return in_namespace(ns.name())(p) && text_is(member(p, "pod", "name"), "after-restart-0");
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
