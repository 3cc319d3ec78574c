// How often the API server is asked for a list (its own request counts, so
// the test needs the cluster to itself): a screen's list read and its watch
// read the objects once, whichever comes first; a read after the watch has
// its rows reads again; and the pod watch's start, the overview and the pod
// list at start-up share one read of every pod.

#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/severable_relay.hpp"
#include "testing/engine_session.hpp"
#include "testing/live_cluster.hpp"
#include "testing/notification_session.hpp"
#include "testing/relayed_kubeconfig.hpp"
#include "testing/watched_rows.hpp"

namespace lumavane::live_it {
namespace {

using namespace std::chrono_literals;

// LIST requests the server has answered for `resource` in `scope`
// ("namespace" or "cluster"), from its /metrics.
double lists_of(const std::string& resource, const std::string& scope) {
  const auto metrics = kubectl()("get --raw /metrics");
  EXPECT_EQ(metrics.status, 0) << metrics.out;
  double total = 0;
  std::istringstream lines(metrics.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("apiserver_request_total{", 0) != 0) continue;
    if (line.find("resource=\"" + resource + "\"") == std::string::npos ||
        line.find("scope=\"" + scope + "\"") == std::string::npos || line.find(R"(verb="LIST")") == std::string::npos) {
      continue;
    }
    total += std::stod(line.substr(line.rfind(' ') + 1));
  }
  return total;
}

std::string config_map(const std::string& name) {
  return R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":")" + name + R"("},"data":{"a":"1"}})";
}

const auto any_row = [](const bj::value&) { return true; };

// How many objects kubectl lists for `what` ("pods -A").
std::size_t items_on_server(const std::string& what) {
  const auto listed = kubectl()("get " + what + " -o json");
  EXPECT_EQ(listed.status, 0) << listed.out;
  std::error_code ec;
  const auto v = bj::parse(listed.out, ec);
  return ec ? 0 : v.at("items").as_array().size();
}

std::string pod(const std::string& name) {
  return R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
         R"("},"spec":{"containers":[{"name":"app","image":"registry.example/app:1"}]}})";
}

std::string subscribe(NotificationSession& engine, const std::string& params) {
  const auto reply = engine.call("watch.subscribe", params);
  const auto* result = reply.if_contains("result");
  EXPECT_TRUE(result) << bj::serialize(reply);
  return result ? std::string(result->at("watchId").as_string()) : std::string();
}

TEST(OneReadSerial, AScreensListReadAndItsWatchReadTheObjectsOnce) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "one-read-cm");
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(kubectl().apply(ns.name(), config_map(name)).status, 0);
  const std::string scope = R"({"namespace":"one-read-cm"})";
  const std::string watch = R"({"kind":"configmaps","namespace":"one-read-cm"})";

  struct Order {
    const char* name;
    bool list_first;
  };
  for (const auto& order :
       {Order{"the list read, then the watch", true}, Order{"the watch, then the list read", false}}) {
    SCOPED_TRACE(order.name);
    NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
    ASSERT_TRUE(engine.handshake());
    const auto on_server = items_on_server("configmaps -n one-read-cm");
    const double before = lists_of("configmaps", "namespace");
    bj::object listed;
    std::string id;
    if (order.list_first) {
      listed = engine.call("configmaps.list", scope);
      id = subscribe(engine, watch);
    } else {
      id = subscribe(engine, watch);
      listed = engine.call("configmaps.list", scope);
    }
    ASSERT_TRUE(listed.contains("result")) << bj::serialize(listed);
    const auto rows = listed_rows(listed, any_row);
    EXPECT_EQ(rows.size(), on_server);
    EXPECT_TRUE(rows.contains("one-read-cm/a") && rows.contains("one-read-cm/c"));
    ASSERT_TRUE(workloads_it::eventually([&] { return watched_rows(engine.notifications(), id) == rows; }))
        << engine.process().log();
    EXPECT_EQ(lists_of("configmaps", "namespace") - before, 1);

    // Once the watch holds the rows, a read (a refresh) asks the server again.
    const double held = lists_of("configmaps", "namespace");
    ASSERT_EQ(kubectl().apply(ns.name(), config_map("d")).status, 0);
    const auto again = engine.call("configmaps.list", scope);
    ASSERT_TRUE(again.contains("result")) << bj::serialize(again);
    EXPECT_TRUE(listed_rows(again, any_row).contains("one-read-cm/d"));
    EXPECT_EQ(lists_of("configmaps", "namespace") - held, 1);
    ASSERT_EQ(kubectl()("delete configmap d -n one-read-cm").status, 0);
  }
}

// The pod watch starts where the shared read ends, so no pod made after the
// engine started is lost, and the overview and the page's pod list take the
// same read.
TEST(OneReadSerial, ThePodWatchTheOverviewAndThePodListAtStartShareOneReadOfEveryPod) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "one-read-pods");
  for (const char* name : {"p1", "p2"}) ASSERT_EQ(kubectl().apply(ns.name(), pod(name)).status, 0);
  // Settled first: a pod change sent to the page would rightly make its list read again.
  const auto running =
      kubectl()("wait pods --all -n one-read-pods --for=jsonpath={.status.phase}=Running --timeout=60s");
  ASSERT_EQ(running.status, 0) << running.out;
  // What kubectl lists, asked before the engine starts: its own LIST is not counted.
  const auto on_server = static_cast<std::int64_t>(items_on_server("pods -A"));
  // The engine starts behind a relay that holds every byte, so the read its
  // pod watch starts (the admin's current context, as at start-up) is still
  // out when the overview and the page's list ask: on a cluster whose pods
  // change, a read that had ended would rightly not serve the page.
  const auto [host, port] = workloads_it::api_server_address();
  test_cluster::SeverableRelay relay(host, port);
  const auto kubeconfig = kubeconfig_through(relay, "one-read-pods");
  relay.hold();
  const double before = lists_of("pods", "cluster");
  NotificationSession engine({"--kubeconfig", kubeconfig});
  ASSERT_TRUE(engine.handshake());
  auto overview_call =
      std::async(std::launch::async, [&] { return engine.call("clusters.overview", R"({"namespace":""})", 60s); });
  auto pods_call = std::async(std::launch::async, [&] { return engine.call("pods.list", R"({"namespace":""})", 60s); });
  // Time for both requests to reach the engine while nothing comes back.
  std::this_thread::sleep_for(2s);
  relay.release();
  const auto overview = overview_call.get();
  ASSERT_TRUE(overview.contains("result")) << bj::serialize(overview);
  const auto pods = pods_call.get();
  ASSERT_TRUE(pods.contains("result")) << bj::serialize(pods);
  // A pod made now reaches the page: the watch is open, past its first list.
  ASSERT_EQ(kubectl().apply(ns.name(), pod("p3")).status, 0);
  const auto added = engine.wait_for(
      "pods.changed",
      [](const bj::value& p) {
        return text_is(member(p, "type"), "ADDED") && text_is(member(p, "pod", "name"), "p3") &&
               text_is(member(p, "pod", "namespace"), "one-read-pods");
      },
      60s);
  ASSERT_TRUE(added) << engine.process().log();
  EXPECT_EQ(lists_of("pods", "cluster") - before, 1) << engine.process().log();

  // Both tell of the same pods, as the server held them.
  const auto& listed = pods.at("result");
  const auto count = listed.at("totalCount").to_number<std::int64_t>();
  EXPECT_EQ(overview.at("result").at("totalPods").to_number<std::int64_t>(), count);
  EXPECT_EQ(count, on_server);
  EXPECT_GE(count, 2);
  const auto& items = listed.at("items");
  EXPECT_EQ(items.is_array() ? static_cast<std::int64_t>(items.as_array().size()) : 0, count);
}

}  // namespace
}  // namespace lumavane::live_it
