// A server that stops answering while every connection stays open, and one
// whose address refuses: the engine's connection state and watches say so
// with no call, and come back when the server does.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/severable_relay.hpp"
#include "testing/relayed_kubeconfig.hpp"
#include "testing/silent_outage.hpp"

namespace lumavane::live_it {
namespace {

using engine::testing::member;
using engine::testing::NotificationSession;
using engine::testing::text_is;
using workloads_it::TestNamespace;

TEST(SilentServer, ARelayThatHoldsItsBytesIsSeenAndItsReturnWithNoCall) {
  LUMAVANE_REQUIRE_CLUSTER();
  TestNamespace ns(kubectl(), "live-it-silent-relay");
  const auto [host, port] = workloads_it::api_server_address();
  test_cluster::SeverableRelay relay(host, port);
  NotificationSession engine({"--kubeconfig", kubeconfig_through(relay, "live-it-silent-relay")});
  ASSERT_TRUE(engine.handshake());
  const auto made = ns.name() + "/made-while-silent";
  const Outage outage{
      [&] { relay.hold(); },
      [&] {
        ASSERT_EQ(
            kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"made-while-silent"}})")
                .status,
            0);
      },
      [&] { relay.release(); }, [&](const Rows& rows) { return rows.contains(made); }};
  silent_outage_and_return(engine, workloads_it::kAdminContext, ns.name(), outage);
}

// After a switch to a context whose server refuses, the state leaves
// "checking" on the first failed call, not when a watch gives up.
TEST(SilentServer, ASwitchToARefusingServerReadsOfflineOnItsFirstFailure) {
  LUMAVANE_REQUIRE_CLUSTER();
  const auto [host, port] = workloads_it::api_server_address();
  test_cluster::SeverableRelay relay(host, port);
  relay.cut();
  NotificationSession engine({"--kubeconfig", kubeconfig_through(relay, "live-it-refusing-switch")});
  ASSERT_TRUE(engine.handshake());
  const auto list = engine.call("pods.list", R"({"namespace":"default"})");
  ASSERT_TRUE(list.contains("error")) << bj::serialize(list);
  // Looked for from the start: the pod watch's first failed list may come
  // before the list call and be the one that tells it.
  const auto offline = engine.wait_for(
      "clusters.connectionChanged",
      [](const bj::value& p) {
        return text_is(member(p, "context"), workloads_it::kAdminContext) && member(p, "status") == "offline";
      },
      15s);
  ASSERT_TRUE(offline) << engine.process().log();
  const auto state = engine.call("clusters.connectionState", "{}");
  EXPECT_EQ(state.at("result").at("status"), "offline") << bj::serialize(state);

  // The relay lets connections through again: connected with no call.
  const auto mark = engine.notification_count();
  relay.restore();
  EXPECT_TRUE(engine.wait_for(
      "clusters.connectionChanged",
      [](const bj::value& p) {
        return text_is(member(p, "context"), workloads_it::kAdminContext) && member(p, "status") == "connected";
      },
      60s, mark))
      << engine.process().log();
}

}  // namespace
}  // namespace lumavane::live_it
