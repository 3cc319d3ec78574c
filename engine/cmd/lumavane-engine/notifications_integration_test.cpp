// Live notifications of the real engine against the local test cluster: pod
// changes, warning events, the context switch and kubeconfig rewrites, on
// standard output and on the notification stream. Other tests share the
// cluster, so every check looks only at this test's own namespace.

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "stream/testing/http_test_client.hpp"
#include "testing/engine_session.hpp"
#include "testing/notification_session.hpp"

namespace lumavane::notifications_it {
namespace {

namespace bj = boost::json;
using namespace std::chrono_literals;
using engine::testing::member;
using engine::testing::NotificationSession;
using engine::testing::text_is;
using workloads_it::Kubectl;
using workloads_it::shell_quote;
using workloads_it::TestNamespace;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }
const Kubectl& kubectl() {
  static const Kubectl k(env().kubeconfig_admin());
  return k;
}

std::string pod_manifest(const std::string& name) {
  return R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
         R"("},"spec":{"containers":[{"name":"app","image":"registry.example/app:1"}]}})";
}

// A pods.changed of `type` for the pod ns/name ("" matches any type).
auto pod_change(std::string ns, std::string name, std::string type = "") {
  return [=](const bj::value& p) {
    return text_is(member(p, "pod", "namespace"), ns) && text_is(member(p, "pod", "name"), name) &&
           (type.empty() || text_is(member(p, "type"), type));
  };
}

// An admin kubeconfig with a second context on the same cluster and user.
std::string two_context_kubeconfig(const std::string& dir) {
  std::string path = dir + "/notify-two-contexts-" + std::to_string(::getpid()) + ".yaml";
  std::filesystem::copy_file(env().kubeconfig_admin(), path, std::filesystem::copy_options::overwrite_existing);
  auto r = workloads_it::run("kubectl config --kubeconfig " + shell_quote(path) +
                             " set-context second --cluster=$(kubectl config --kubeconfig " + shell_quote(path) +
                             " view -o jsonpath='{.contexts[0].context.cluster}') --user=$(kubectl config "
                             "--kubeconfig " +
                             shell_quote(path) + " view -o jsonpath='{.contexts[0].context.user}') 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  return path;
}

TEST(Notifications, PodChangesReachStandardOutputAndTheEventStream) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "notify-it-pods");
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  auto access = engine.handshake();
  ASSERT_TRUE(access);
  stream::testing::HttpTestClient events(access->port);
  events.send_get("/api/stream/events", "Authorization: Bearer " + access->token + "\r\n");
  ASSERT_TRUE(events.read_header());
  ASSERT_TRUE(events.read_until("event: connected\n"));
  // The page lists its pods first; the watch sends what the list does not hold.
  ASSERT_TRUE(engine.call("pods.list", R"({"namespace":"all"})").contains("result"));

  ASSERT_EQ(kubectl().apply(ns.name(), pod_manifest("watched")).status, 0);
  auto added = engine.wait_for("pods.changed", pod_change(ns.name(), "watched", "ADDED"), 30s);
  ASSERT_TRUE(added) << engine.process().log();
  EXPECT_EQ(added->params.at("context"), "lumavane-admin");
  // A new pod has no container statuses yet.
  EXPECT_EQ(added->params.at("pod").at("ready"), "0/1") << bj::serialize(added->params);

  // Same JSON on the stream, under the event name with ":" for ".".
  // The stream carries every namespace's pods and may have read past this one.
  const std::string this_pod = "\"name\":\"watched\",\"namespace\":\"" + ns.name() + "\"";
  auto body = events.read_until(this_pod, 60s);
  ASSERT_TRUE(body) << events.body();
  const auto pod_at = body->find(this_pod);
  const auto event_at = body->rfind("event: pods:changed\ndata: ", pod_at);
  ASSERT_NE(event_at, std::string::npos) << *body;
  EXPECT_EQ(body->find("\n\n", event_at), body->find("\n\n", pod_at)) << "the pod is not in that event: " << *body;

  ASSERT_EQ(kubectl()("delete pod -n " + ns.name() + " watched --wait=false --grace-period=0 --force").status, 0);
  auto deleted = engine.wait_for("pods.changed", pod_change(ns.name(), "watched", "DELETED"), 30s);
  ASSERT_TRUE(deleted) << engine.process().log();
  EXPECT_EQ(deleted->params.at("pod").at("name"), "watched");
  EXPECT_TRUE(events.read_until("\"type\":\"DELETED\",\"context\":\"lumavane-admin\",\"pod\":{" + this_pod, 60s))
      << events.body();
  // The overview notice after the burst needs a quiet cluster (any pod change
  // of a parallel test restarts its timer): the serial suite checks it.
}

TEST(Notifications, WarningEventsAreSentAndNormalOnesAreNot) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "notify-it-events");
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  auto event = [&](const std::string& name, const std::string& type, const std::string& about) {
    return R"({"apiVersion":"v1","kind":"Event","metadata":{"name":")" + name + R"("},"type":")" + type +
           R"(","reason":")" + name + R"(","message":"from the test","count":2,
           "source":{"component":"notify-test"},"involvedObject":)" +
           about + "}";
  };
  const auto pod = R"({"kind":"Pod","name":"some-pod","namespace":")" + ns.name() + "\"}";
  // The watch sends events in order: a Normal one sent at all would come
  // before the warning, and so does a warning about a Node (kept in
  // "default"), which has no namespace for the filter below to read.
  const auto node_warning = "notify-it-node-" + std::to_string(::getpid());
  ASSERT_EQ(kubectl().apply("default", event(node_warning, "Warning", R"({"kind":"Node","name":"some-node"})")).status,
            0);
  ASSERT_EQ(kubectl().apply(ns.name(), event("normal-one", "Normal", pod)).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), event("warning-one", "Warning", pod)).status, 0);
  auto in_ns = [&](const bj::value& p) { return text_is(member(p, "involvedObjectNamespace"), ns.name()); };
  auto warning = engine.wait_for("events.warning", in_ns, 30s);
  ASSERT_TRUE(warning) << engine.process().log();
  EXPECT_TRUE(engine.wait_for(
      "events.warning", [&](const bj::value& p) { return text_is(member(p, "reason"), node_warning); }, 30s))
      << "the Node's warning never came, so the filter never met it";
  EXPECT_EQ(warning->params.at("reason"), "warning-one");
  EXPECT_EQ(warning->params.at("context"), "lumavane-admin");
  EXPECT_EQ(warning->params.at("type"), "Warning");
  EXPECT_EQ(warning->params.at("count"), 2);
  EXPECT_EQ(warning->params.at("source"), "notify-test");
  EXPECT_EQ(warning->params.at("involvedObjectName"), "some-pod");
  EXPECT_EQ(engine.matching("events.warning", in_ns).size(), 1u);
  kubectl()("delete event -n default " + node_warning + " --ignore-not-found");
}

TEST(Notifications, SwitchingTheContextMovesTheWatches) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "notify-it-switch");
  ASSERT_EQ(kubectl().apply(ns.name(), pod_manifest("before")).status, 0);
  NotificationSession engine({"--kubeconfig", two_context_kubeconfig(std::filesystem::temp_directory_path().string())});
  // The page lists the pods of each context it shows, as it does on a switch.
  ASSERT_TRUE(engine.call("pods.list", R"({"namespace":"all"})").contains("result"));

  auto switched = engine.call("clusters.switchContext", R"({"contextName":"second"})");
  ASSERT_TRUE(switched.contains("result")) << bj::serialize(switched);
  ASSERT_TRUE(engine.call("pods.list", R"({"contextName":"second","namespace":"all"})").contains("result"));

  const auto mark = engine.notification_count();
  ASSERT_EQ(kubectl().apply(ns.name(), pod_manifest("after")).status, 0);
  ASSERT_TRUE(engine.wait_for("pods.changed", pod_change(ns.name(), "after", "ADDED"), 30s, mark))
      << engine.process().log();
  std::this_thread::sleep_for(1s);
  for (const auto& n : engine.matching("pods.changed", pod_change(ns.name(), "after"))) {
    EXPECT_EQ(n.params.at("context"), "second") << bj::serialize(n.params);
  }
  // Both watches reported the unchanged pod the lists held: neither report
  // reached the page.
  EXPECT_TRUE(engine.matching("pods.changed", pod_change(ns.name(), "before")).empty());
  // A failed switch leaves the watches where they are.
  auto failed = engine.call("clusters.switchContext", R"({"contextName":"no-such-context"})");
  EXPECT_TRUE(failed.contains("error")) << bj::serialize(failed);
  const auto log = engine.process().log();
  EXPECT_NE(log.find("Pod watch stream stopped for context 'lumavane-admin'"), std::string::npos) << log;
  EXPECT_NE(log.find("Pod watch stream established for context 'second'"), std::string::npos) << log;
  EXPECT_EQ(log.find("context 'no-such-context'"), std::string::npos) << log;
}

TEST(Notifications, RewritingTheKubeconfigFileGivesOneContextsChanged) {
  LUMAVANE_REQUIRE_CLUSTER();
  const auto dir = std::filesystem::temp_directory_path() / ("notify-it-kubeconfig-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "config").string();
  std::filesystem::copy_file(env().kubeconfig_admin(), path, std::filesystem::copy_options::overwrite_existing);
  NotificationSession engine({"--kubeconfig", path});
  ASSERT_TRUE(engine.handshake());

  // An editor's save: a temporary file, then a rename over the old one.
  std::filesystem::copy_file(path, path + ".tmp", std::filesystem::copy_options::overwrite_existing);
  auto r = workloads_it::run("kubectl config --kubeconfig " + shell_quote(path + ".tmp") +
                             " set-context added-by-test --cluster=x --user=y 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  std::filesystem::rename(path + ".tmp", path);
  std::ofstream(path, std::ios::app) << "\n";

  auto changed = engine.wait_for(
      "clusters.contextsChanged", [](const bj::value&) { return true; }, 60s);
  ASSERT_TRUE(changed) << engine.process().log();
  EXPECT_NE(bj::serialize(changed->params).find("\"name\":\"added-by-test\""), std::string::npos)
      << bj::serialize(changed->params);
  EXPECT_EQ(changed->params.at("currentContext"), "lumavane-admin");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(engine.matching("clusters.contextsChanged", [](const bj::value&) { return true; }).size(), 1u);
  const auto log = engine.process().log();
  EXPECT_NE(log.find("Emitting clusters.contextsChanged notification"), std::string::npos) << log;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lumavane::notifications_it
