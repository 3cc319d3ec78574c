// A watch through a stop and restart of the API server, and through a
// freeze of its process (each needs the cluster to itself): it says it is
// reconnecting with the network's words, or the silence's, and the context
// reads offline, both turn current again with no call, once each way, and
// a change it missed (while etcd was compacted, or the server frozen)
// comes from a fresh list.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"
#include "testing/live_cluster.hpp"
#include "testing/notification_session.hpp"
#include "testing/silent_outage.hpp"
#include "testing/watched_rows.hpp"

namespace lumavane::live_it {
namespace {

using namespace std::chrono_literals;

std::string base64(const std::string& s) {
  return workloads_it::run("printf '%s' " + workloads_it::shell_quote(s) + " | base64 -w0").out;
}

// One call of etcd's JSON gateway; its answer.
bj::value etcd(const std::string& call, const std::string& body) {
  const auto r = workloads_it::run("curl -sS -X POST " +
                                   workloads_it::shell_quote(env().value("LUMAVANE_ETCD_URL") + "/v3/" + call) +
                                   " -d " + workloads_it::shell_quote(body));
  std::error_code ec;
  auto v = bj::parse(r.out, ec);
  EXPECT_FALSE(ec) << call << ": " << r.out;
  return ec ? bj::value(nullptr) : v;
}

std::string config_map(const std::string& name) {
  return R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":")" + name + R"("},"data":{"a":"1"}})";
}

std::vector<std::string> states_of(const std::vector<engine::testing::Notification>& all, const std::string& id) {
  std::vector<std::string> out;
  for (const auto& n : all) {
    if (n.method == "watch.state" && names_watch(n.params, id)) {
      out.emplace_back(n.params.at("state").as_string());
    }
  }
  return out;
}

TEST(LiveWatchSerial, ARestartAndAChangeLostToCompactionEndEqualToAFreshList) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "live-it-restart");
  ASSERT_EQ(kubectl().apply(ns.name(), config_map("keep")).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), config_map("gone")).status, 0);
  // A service whose Endpoints go with the config map: its row joins them.
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"svc"},
      "spec":{"ports":[{"port":80}]}})")
                .status,
            0);
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"Endpoints","metadata":{"name":"svc"},
      "subsets":[{"addresses":[{"ip":"10.9.1.1"}],"ports":[{"port":80}]}]})")
                .status,
            0);
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  const auto reply = engine.call("watch.subscribe", R"({"kind":"configmaps","namespace":"live-it-restart"})");
  ASSERT_TRUE(reply.contains("result")) << bj::serialize(reply);
  const std::string id(reply.at("result").at("watchId").as_string());
  const auto services_reply = engine.call("watch.subscribe", R"({"kind":"services","namespace":"live-it-restart"})");
  ASSERT_TRUE(services_reply.contains("result")) << bj::serialize(services_reply);
  const std::string services_id(services_reply.at("result").at("watchId").as_string());
  const auto state_of = [](const std::string& watch, const char* state) {
    return [&watch, state](const bj::value& p) { return names_watch(p, watch) && text_is(member(p, "state"), state); };
  };
  const auto of_watch = [&](const char* state) { return state_of(id, state); };
  const auto services_listed = [&] {
    return listed_rows(engine.call("services.list", R"({"namespace":"live-it-restart"})"),
                       [](const bj::value&) { return true; });
  };
  const auto ready_endpoints = [&](std::int64_t n) {
    const auto rows = watched_rows(engine.notifications(), services_id);
    return rows.contains("live-it-restart/svc") &&
           bj::parse(rows.at("live-it-restart/svc")).at("readyEndpoints") == n && rows == services_listed();
  };
  ASSERT_TRUE(engine.wait_for("watch.state", of_watch("current"), 60s));
  ASSERT_TRUE(engine.wait_for("watch.state", state_of(services_id, "current"), 60s));
  ASSERT_TRUE(workloads_it::eventually(
      [&] { return watched_rows(engine.notifications(), id).contains("live-it-restart/gone"); }));
  ASSERT_TRUE(workloads_it::eventually([&] { return ready_endpoints(1); }));

  const auto mark = engine.notification_count();
  ASSERT_TRUE(env().stop_apiserver());
  const auto reconnecting = engine.wait_for("watch.state", of_watch("reconnecting"), 30s, mark);
  ASSERT_TRUE(reconnecting) << engine.process().log();
  EXPECT_NE(std::string(reconnecting->params.at("reason").as_string()).find("refused"), std::string::npos)
      << bj::serialize(reconnecting->params);
  const auto offline = engine.wait_for(
      "clusters.connectionChanged",
      [](const bj::value& p) {
        return text_is(member(p, "context"), "lumavane-admin") && text_is(member(p, "status"), "offline");
      },
      30s, mark);
  ASSERT_TRUE(offline);
  EXPECT_FALSE(offline->params.at("reason").as_string().empty());

  // Behind the API server's back: the service's Endpoints and one config
  // map go, and etcd forgets the history a watch could resume from.
  const auto endpoints_deleted =
      etcd("kv/deleterange", R"({"key":")" + base64("/registry/services/endpoints/live-it-restart/svc") + "\"}");
  ASSERT_EQ(endpoints_deleted.at("deleted"), "1") << bj::serialize(endpoints_deleted);
  const auto deleted =
      etcd("kv/deleterange", R"({"key":")" + base64("/registry/configmaps/live-it-restart/gone") + "\"}");
  ASSERT_EQ(deleted.at("deleted"), "1") << bj::serialize(deleted);
  const auto revision = deleted.at("header").at("revision").as_string();
  etcd("kv/compaction", R"({"revision":")" + std::string(revision) + R"(","physical":true})");
  ASSERT_TRUE(env().start_apiserver());

  // Back without any call: the watch is current, the context connected,
  // and the rows equal a fresh list (the deletion came from a new list).
  ASSERT_TRUE(engine.wait_for("watch.state", of_watch("current"), 60s, mark)) << engine.process().log();
  ASSERT_TRUE(engine.wait_for(
      "clusters.connectionChanged",
      [](const bj::value& p) {
        return text_is(member(p, "context"), "lumavane-admin") && text_is(member(p, "status"), "connected");
      },
      60s, mark));
  const auto listed = [&] {
    return listed_rows(engine.call("configmaps.list", R"({"namespace":"live-it-restart"})"),
                       [](const bj::value&) { return true; });
  };
  EXPECT_TRUE(workloads_it::eventually(
      [&] {
        const auto rows = watched_rows(engine.notifications(), id);
        return !rows.contains("live-it-restart/gone") && rows.contains("live-it-restart/keep") && rows == listed();
      },
      30s))
      << engine.process().log();
  EXPECT_NE(engine.process().log().find("Watch of configmaps in 'lumavane-admin' lists again"), std::string::npos)
      << engine.process().log();
  // The service's row lost its Endpoints' address through the joined list.
  EXPECT_TRUE(engine.wait_for("watch.state", state_of(services_id, "current"), 60s, mark));
  EXPECT_TRUE(workloads_it::eventually([&] { return ready_endpoints(0); }, 30s)) << engine.process().log();
  // And it goes on following.
  ASSERT_EQ(kubectl().apply(ns.name(), config_map("after")).status, 0);
  EXPECT_TRUE(workloads_it::eventually(
      [&] {
        const auto rows = watched_rows(engine.notifications(), id);
        return rows.contains("live-it-restart/after") && rows == listed();
      },
      30s));
  for (const auto& watch : {id, services_id}) {
    EXPECT_EQ(states_of(engine.notifications(), watch),
              (std::vector<std::string>{"starting", "current", "reconnecting", "current"}))
        << watch;
  }
  // A server that answers before it is ready is not reachable yet: one
  // change each way.
  const auto changes = connection_changes(engine, workloads_it::kAdminContext, mark);
  ASSERT_EQ(changes.size(), 2u) << ::testing::PrintToString(changes);
  EXPECT_EQ(changes[0].rfind("offline: ", 0), 0u) << changes[0];
  EXPECT_EQ(changes[1], "connected");
}

// The API server's process stopped where it is: its connections stay open
// and nothing answers.
TEST(LiveWatchSerial, AFrozenApiServerIsSeenAndItsReturnWithNoCall) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "live-it-frozen");
  ASSERT_EQ(kubectl().apply(ns.name(), config_map("keep")).status, 0);
  ASSERT_EQ(kubectl().apply(ns.name(), config_map("gone")).status, 0);
  // Whatever happens, the server goes on.
  struct Thaw {
    ~Thaw() { env().thaw_apiserver(); }
  } thaw_at_end;
  NotificationSession engine({"--kubeconfig", env().kubeconfig_admin()});
  ASSERT_TRUE(engine.handshake());
  const auto gone = ns.name() + "/gone";
  const Outage outage{[] { ASSERT_TRUE(env().freeze_apiserver()); },
                      // Behind the frozen server's back; it hears of it from etcd once it goes on.
                      [&] {
                        const auto deleted =
                            etcd("kv/deleterange", R"({"key":")" + base64("/registry/configmaps/" + gone) + "\"}");
                        ASSERT_EQ(deleted.at("deleted"), "1") << bj::serialize(deleted);
                      },
                      [] { ASSERT_TRUE(env().thaw_apiserver()); },
                      [&](const Rows& rows) { return !rows.contains(gone) && rows.contains(ns.name() + "/keep"); }};
  silent_outage_and_return(engine, workloads_it::kAdminContext, ns.name(), outage);
}

}  // namespace
}  // namespace lumavane::live_it
