// Cilium rows and status parts from small objects: the policy selector and
// rule counts, the endpoint's pod, identity, addresses and enforcement, the
// relay port and the agent's version.

#include <string>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "cluster/networking/cilium.hpp"
#include "cluster/networking/relay_port.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::networking {
namespace {

namespace bj = boost::json;

const kube::TimePoint kNow = *kube::parse_rfc3339("2026-01-01T00:00:00Z");

TEST(CiliumPolicyRow, SelectorRulesAndStatus) {
  const struct {
    const char* spec;
    const char* selector;
    std::int64_t ingress, egress;
    const char* status;
  } cases[] = {
      {R"({"endpointSelector":{"matchLabels":{"b":"2","a":"1"}},"ingress":[{},{}],"egress":[{}]})", "a=1,b=2", 2, 1,
       "Enforcing"},
      {R"({"endpointSelector":{"matchExpressions":[{"key":"a","operator":"Exists"}]},"egress":[{}]})", "all endpoints",
       0, 1, "Enforcing"},
      {R"({"endpointSelector":{},"ingress":{"not":"a list"}})", "all endpoints", 0, 0, "No Rules"},
      {R"({})", "all endpoints", 0, 0, "No Rules"},
  };
  for (const auto& tc : cases) {
    auto row = convertCiliumNetworkPolicy(
        bj::parse(std::string(R"({"metadata":{"name":"p","namespace":"n","labels":{"x":"y"}},"spec":)") + tc.spec +
                  "}"),
        kNow);
    EXPECT_EQ(row.endpointSelector, tc.selector) << tc.spec;
    EXPECT_EQ(row.ingressRules, tc.ingress) << tc.spec;
    EXPECT_EQ(row.egressRules, tc.egress) << tc.spec;
    EXPECT_EQ(row.status, tc.status) << tc.spec;
  }
  auto text = json::write(json::to_value(convertCiliumNetworkPolicy(
      bj::parse(R"({"metadata":{"name":"p","namespace":"n","creationTimestamp":"2025-12-31T23:00:00Z"}})"), kNow)));
  EXPECT_EQ(text.rfind(R"({"name":"p","namespace":"n","endpointSelector":"all endpoints","ingressRules":0,)"
                       R"("egressRules":0,"status":"No Rules","age":"1h","creationTimestamp":)",
                       0),
            0u)
      << text;
}

TEST(CiliumEndpointRow, PodIdentityAddressesAndPolicies) {
  auto row = convertCiliumEndpoint(bj::parse(R"({"metadata":{"name":"pod-1-ep","namespace":"ns1"},"status":{
      "external-identifiers":{"pod-name":"ns1/pod-1"},"identity":{"id":4242},"state":"ready",
      "networking":{"addressing":[{"ipv4":"10.0.0.1"},"odd",{"ipv4":"10.0.0.2","ipv6":"fd00::2"},{"ipv4":""}]},
      "policy":{"ingress":{"enforcing":true},"egress":{"enforcing":false}}}})"),
                                   kNow);
  EXPECT_EQ(row.podName, "pod-1");
  EXPECT_EQ(row.identityId, 4242);
  EXPECT_EQ(row.state, "ready");
  EXPECT_EQ(row.ipv4, "10.0.0.2");
  EXPECT_EQ(row.ipv6, "fd00::2");
  EXPECT_EQ(row.ingressPolicy, "Enforcing");
  EXPECT_EQ(row.egressPolicy, "Off");

  auto bare = convertCiliumEndpoint(
      bj::parse(R"({"metadata":{"name":"web-0","namespace":"n","labels":{"a":"b"}},"status":{"identity":{"id":"7"}}})"),
      kNow);
  EXPECT_EQ(bare.podName, "web-0");
  EXPECT_EQ(bare.identityId, 0);
  auto text = json::write(json::to_value(bare));
  EXPECT_EQ(text.find("labels"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("ingressPolicy":"Off","egressPolicy":"Off")"), std::string::npos) << text;
  EXPECT_EQ(text.find("ipv4"), std::string::npos) << text;
}

TEST(HubbleRelayPort, GrpcOr4245ElseFirstElseDefault) {
  const struct {
    const char* ports;
    std::int64_t want;
  } cases[] = {
      {R"([{"port":80},{"name":"grpc","port":4245}])", 4245},
      {R"([{"port":80},{"name":"grpc","port":443,"targetPort":4245}])", 443},
      {R"([{"port":80},{"port":4245}])", 4245},
      {R"([{"port":80}])", 80},
      {R"([])", 4245},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(hubbleRelayPort(bj::parse(std::string(R"({"spec":{"ports":)") + tc.ports + "}}")), tc.want) << tc.ports;
  }
  EXPECT_EQ(hubbleRelayPort(bj::parse(R"({"spec":{}})")), 4245);
}

TEST(CiliumVersion, AgentContainerElseFirstTaggedImage) {
  const struct {
    const char* containers;
    const char* want;
  } cases[] = {
      {R"([{"name":"sidecar","image":"x:1"},{"name":"cilium-agent","image":"quay.io/cilium/cilium:v1.16.0"}])",
       "v1.16.0"},
      {R"([{"name":"cilium","image":"localhost:5000/cilium/cilium"}])", "localhost:5000/cilium/cilium"},
      {R"([{"name":"other","image":"quay.io/cilium/cilium:v1.14.1"}])", "v1.14.1"},
      {R"([{"name":"other","image":"localhost:5000/cilium"}])", ""},
      {R"([])", ""},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(ciliumVersionFromPod(bj::parse(std::string(R"({"spec":{"containers":)") + tc.containers + "}}")), tc.want)
        << tc.containers;
  }
}

}  // namespace
}  // namespace lumavane::cluster::networking
