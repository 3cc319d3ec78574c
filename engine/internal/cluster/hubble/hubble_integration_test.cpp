// "cilium.hubbleFlows" through the real engine against the local test
// cluster: the relay Service and its pods in kube-system, each pod's port
// sent by a KWOK PortForward object to a relay of the test's own running in
// this process. The Service forwards its "grpc" port to target port 4245,
// and only 4245 reaches a relay: its own port number reaches the cluster's
// echo server, which speaks no gRPC.
//
// The Service's name and namespace are fixed, so these tests run alone.

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "observer_server.hpp"
#include "testing/engine_session.hpp"

namespace lumavane::hubble_it {
namespace {

using namespace workloads_it;
using hubble_testing::ObserverServer;
using hubble_testing::RelayMode;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }
std::string text(const bj::value& v) { return v.is_string() ? std::string(v.as_string()) : std::string(); }

constexpr const char* kSystem = "kube-system";

const std::map<RelayMode, std::string> kPods = {
    {RelayMode::flows, "lumavane-it-relay-flows"},
    {RelayMode::immediate_end, "lumavane-it-relay-end"},
    {RelayMode::no_flows, "lumavane-it-relay-none"},
    {RelayMode::unregistered, "lumavane-it-relay-unregistered"},
    {RelayMode::repeated_args, "lumavane-it-relay-repeated"},
};

class HubbleFlows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!env().available()) return;
    kubectl_ = new Kubectl(env().kubeconfig_admin());
    for (const auto& [mode, pod] : kPods) {
      // An earlier run's pod may still be going; a new one is made after it has gone.
      (*kubectl_)("delete -n kube-system pod/" + pod + " portforwards.kwok.x-k8s.io/" + pod +
                  " --ignore-not-found --wait=true");
      relays_[mode] = std::make_unique<ObserverServer>(mode);
      apply(R"({"apiVersion":"v1","kind":"List","items":[
        {"apiVersion":"v1","kind":"Pod","metadata":{"name":")" +
            pod + R"("},"spec":{"containers":[{"name":"hubble-relay","image":"registry.example/relay:1",
          "ports":[{"name":"grpc","containerPort":4245}]}]}},
        {"apiVersion":"kwok.x-k8s.io/v1alpha1","kind":"PortForward","metadata":{"name":")" +
            pod + R"("},"spec":{"forwards":[{"ports":[4245],"target":{"address":"127.0.0.1","port":)" +
            std::to_string(relays_[mode]->port()) + "}}]}}]}");
    }
  }
  static void TearDownTestSuite() {
    if (!kubectl_) return;
    (*kubectl_)("delete -n kube-system service/hubble-relay endpoints/hubble-relay --ignore-not-found --wait=false");
    for (const auto& [mode, pod] : kPods) {
      (*kubectl_)("delete -n kube-system pod/" + pod + " portforwards.kwok.x-k8s.io/" + pod +
                  " --ignore-not-found --wait=false");
    }
    relays_.clear();
    delete kubectl_;
    kubectl_ = nullptr;
  }

  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    engine_ = std::make_unique<EngineSession>(env().kubeconfig_admin());
  }

  static void apply(const std::string& manifest) {
    auto r = kubectl_->apply(kSystem, manifest);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  // The relay Service with its Endpoints pointing at the pod of `mode`.
  static void relay_is(RelayMode mode, bool ready = true) {
    const std::string address = R"([{"ip":"10.244.9.9","targetRef":{"kind":"Pod","namespace":"kube-system","name":")" +
                                kPods.at(mode) + R"("}}])";
    apply(R"({"apiVersion":"v1","kind":"List","items":[
      {"apiVersion":"v1","kind":"Service","metadata":{"name":"hubble-relay"},
       "spec":{"ports":[{"name":"http","port":80},{"name":"grpc","port":443,"targetPort":4245}]}},
      {"apiVersion":"v1","kind":"Endpoints","metadata":{"name":"hubble-relay"},
       "subsets":[{")" +
          std::string(ready ? "addresses" : "notReadyAddresses") + R"(":)" + address +
          R"(,"ports":[{"name":"grpc","port":4245}]}]}]})");
  }

  bj::object flows(const std::string& params) { return engine_->call("cilium.hubbleFlows", params); }
  static std::string message(const bj::object& reply) {
    const auto* e = reply.if_contains("error");
    return e ? text(e->at("message")) : std::string();
  }
  // KWOK takes up a PortForward object a moment after it was made; until
  // then the pod's ports reach the echo server.
  bool eventually_answers(const std::string& params, const std::string& error, bj::object& reply) {
    return eventually([&] {
      reply = flows(params);
      return error.empty() ? reply.contains("result") : message(reply) == error;
    });
  }

  static inline Kubectl* kubectl_ = nullptr;
  static inline std::map<RelayMode, std::unique_ptr<ObserverServer>> relays_;
  std::unique_ptr<EngineSession> engine_;
};

TEST_F(HubbleFlows, FlowsComeFromThePodPortBehindTheRelayService) {
  relay_is(RelayMode::flows);
  bj::object reply;
  ASSERT_TRUE(eventually_answers(R"({"number":3,"namespace":"elsewhere"})", "", reply)) << bj::serialize(reply);
  const auto& rows = reply.at("result").at("flows").as_array();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(text(rows[0].at("summary")), "client-0 -> server FORWARDED TCP/8080");
  EXPECT_EQ(text(rows[1].at("summary")), "client-1 -> 10.96.0.10 DROPPED UDP/53");
  EXPECT_EQ(text(rows[1].at("dropReason")), "POLICY_DENIED");
  EXPECT_FALSE(rows[1].as_object().contains("destinationPod"));
  EXPECT_EQ(bj::parse(text(rows[0].at("rawJson"))).at("source").at("podName"), "client-0");
  const auto& relay = *relays_[RelayMode::flows];
  ASSERT_TRUE(relay.last_request());
  EXPECT_EQ(relay.last_request()->number, 3u);
  EXPECT_FALSE(relay.last_request()->follow);

  struct Case {
    const char* params;
    std::uint64_t asked;
  };
  for (const auto& c : {Case{R"({"number":0})", 50}, Case{R"({"number":1000})", 500}, Case{"null", 50}}) {
    auto r = flows(c.params);
    ASSERT_TRUE(r.contains("result")) << c.params << bj::serialize(r);
    EXPECT_EQ(r.at("result").at("flows").as_array().size(), c.asked) << c.params;
    EXPECT_EQ(relay.last_request()->number, c.asked) << c.params;
  }
}

TEST_F(HubbleFlows, ARelayWithoutFlowsFailsTheCall) {
  struct Case {
    RelayMode mode;
    std::string error;
  };
  // The engine answers every case, the one after a relay that does not fit too.
  const Case cases[] = {
      {RelayMode::repeated_args,
       "Failed to read Hubble flows: the relay's observer.GetFlowsRequest does not fit: its field number is not a "
       "single integer"},
      {RelayMode::immediate_end, "Failed to read Hubble flows: failed to receive Hubble flows: EOF"},
      {RelayMode::no_flows, "Failed to read Hubble flows: failed to receive Hubble flows: EOF"},
      {RelayMode::unregistered,
       "Failed to read Hubble flows: failed to receive Hubble flows: rpc error: code = Unimplemented desc = "},
  };
  for (const auto& c : cases) {
    relay_is(c.mode);
    bj::object reply;
    EXPECT_TRUE(eventually_answers(R"({"number":5})", c.error, reply)) << c.error << "\n" << bj::serialize(reply);
    if (!reply.contains("error")) continue;
    EXPECT_EQ(text(reply.at("error").at("code")), "K8S_CONNECTION_FAILED");
  }
}

// The token user may read everything but forward nothing: the answer is the
// server's own refusal, not gRPC's "Unavailable".
TEST_F(HubbleFlows, AForwardTheServerRefusesAnswersWithItsReason) {
  Kubectl token(env().kubeconfig_token());
  const auto can = token("auth can-i get pods --subresource=portforward -n kube-system");
  ASSERT_EQ(can.out, "no\n");
  relay_is(RelayMode::flows);
  EngineSession engine(env().kubeconfig_token());
  const auto reply = engine.call("cilium.hubbleFlows", "{}");
  const auto why = message(reply);
  EXPECT_EQ(why.rfind("Failed to read Hubble flows: failed to port-forward to hubble-relay: ", 0), 0u) << why;
  EXPECT_NE(why.find(R"(cannot get resource "pods/portforward" in API group "" in the namespace "kube-system")"),
            std::string::npos)
      << why;
}

TEST_F(HubbleFlows, ARelayServiceWithoutAReadyPodOrWithoutServiceFails) {
  relay_is(RelayMode::flows, false);
  EXPECT_EQ(message(flows("{}")),
            "Failed to read Hubble flows: hubble-relay has no ready endpoints: service hubble-relay has no ready pod "
            "endpoints");
  // The Endpoints object may go with its Service.
  auto r = (*kubectl_)("delete -n kube-system service/hubble-relay");
  ASSERT_EQ(r.status, 0) << r.out;
  r = (*kubectl_)("delete -n kube-system endpoints/hubble-relay --ignore-not-found");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(message(flows("{}")), "Failed to read Hubble flows: hubble-relay Service was not found in kube-system");
  EXPECT_EQ(message(flows(R"({"number":"x"})")).rfind("Invalid params: ", 0), 0u);
}

}  // namespace
}  // namespace lumavane::hubble_it
