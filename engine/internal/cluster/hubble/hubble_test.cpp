// The flow reader without a cluster: the summary of one flow, the relay's
// ports, and the gRPC exchange against a relay of the tests' own on
// loopback (reflection first, then the flow stream).

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "cluster/hubble/flow_summary.hpp"
#include "cluster/hubble/grpc_flows.hpp"
#include "cluster/hubble/hubble_flows.hpp"
#include "cluster/networking/relay_port.hpp"
#include "observer_server.hpp"

namespace lumavane::cluster::hubble {
namespace {

namespace bj = boost::json;
using hubble_testing::ObserverServer;
using hubble_testing::RelayMode;
using namespace std::chrono_literals;

HubbleFlowSummary summary_of(const char* json) { return summarizeHubbleFlow(bj::parse(json).as_object(), json); }

TEST(HubbleFlowSummary, NamesItsEndsVerdictAndProtocol) {
  struct Case {
    const char* flow;
    std::string summary, protocol, source_port, destination_port;
  };
  const Case cases[] = {
      {R"({"verdict":"FORWARDED","source":{"podName":"client"},"IP":{"source":"10.0.0.1","destination":"10.96.0.10"},
           "l4":{"UDP":{"sourcePort":53000,"destinationPort":53}}})",
       "client -> 10.96.0.10 FORWARDED UDP/53", "UDP", "53000", "53"},
      {R"({"IP":{"source":"10.0.0.1"}})", "10.0.0.1 -> ? flow", "", "", ""},
      {R"({"type":"L7","l4":{"TCP":{},"SCTP":{"sourcePort":1}}})", "? -> ? L7 SCTP/1", "SCTP", "1", ""},
      {R"({"verdict":"  ","type":"L3_L4","source":{"podName":" "},"IP":{"source":"1.1.1.1"},
           "l4":{"TCP":{"sourcePort":4.6}}})",
       "1.1.1.1 -> ? L3_L4 TCP/5", "TCP", "5", ""},
  };
  for (const auto& c : cases) {
    const auto s = summary_of(c.flow);
    EXPECT_EQ(s.summary, c.summary) << c.flow;
    EXPECT_EQ(s.protocol, c.protocol) << c.flow;
    EXPECT_EQ(s.sourcePort, c.source_port) << c.flow;
    EXPECT_EQ(s.destinationPort, c.destination_port) << c.flow;
    EXPECT_EQ(s.rawJson, c.flow);
  }
}

TEST(HubbleFlowSummary, ReadsEveryMemberByItsJsonName) {
  const auto s = summary_of(R"({"time":"2024-01-01T00:00:00Z","verdict":"DROPPED","type":"L3_L4",
      "source":{"namespace":"a","podName":"p"},"destination":{"namespace":"b","podName":"q"},
      "IP":{"source":"1.1.1.1","destination":"2.2.2.2"},"nodeName":"n1","dropReasonDesc":"POLICY_DENIED",
      "l4":{"TCP":{"sourcePort":1,"destinationPort":2}}})");
  EXPECT_EQ(s.time, "2024-01-01T00:00:00Z");
  EXPECT_EQ(s.type, "L3_L4");
  EXPECT_EQ(s.sourceNamespace, "a");
  EXPECT_EQ(s.destinationNamespace, "b");
  EXPECT_EQ(s.destinationPod, "q");
  EXPECT_EQ(s.sourceIp, "1.1.1.1");
  EXPECT_EQ(s.destinationIp, "2.2.2.2");
  EXPECT_EQ(s.nodeName, "n1");
  EXPECT_EQ(s.dropReason, "POLICY_DENIED");
  EXPECT_EQ(s.summary, "p -> q DROPPED TCP/2");
}

TEST(HubbleRelayPort, TheGrpcPortLeadsToThePodPortBehindIt) {
  const auto pod = bj::parse(R"({"spec":{"containers":[{"ports":[{"name":"grpc","containerPort":4245}]}]}})");
  struct Case {
    const char* service;
    std::int64_t service_port, pod_port;
  };
  const Case cases[] = {
      {R"({"spec":{"ports":[{"port":80},{"name":"grpc","port":8080,"targetPort":4245}]}})", 8080, 4245},
      {R"({"spec":{"ports":[{"port":80},{"port":4245,"targetPort":"grpc"}]}})", 4245, 4245},
      {R"({"spec":{"ports":[{"port":80,"targetPort":9000}]}})", 80, 9000},
      {R"({"spec":{"ports":[{"port":80}]}})", 80, 80},
      {R"({"spec":{"ports":[{"name":"grpc","port":80,"targetPort":"other"}]}})", 80, 0},
      {R"({"spec":{}})", 4245, 4245},
  };
  for (const auto& c : cases) {
    const auto service = bj::parse(c.service);
    EXPECT_EQ(networking::hubbleRelayPort(service), c.service_port) << c.service;
    EXPECT_EQ(networking::relay_pod_port(service, pod), c.pod_port) << c.service;
  }
}

TEST(HubbleFlowCount, IsBoundedToFiveHundredAndDefaultsToFifty) {
  EXPECT_EQ(flow_count(0), 50);
  EXPECT_EQ(flow_count(-3), 50);
  EXPECT_EQ(flow_count(7), 7);
  EXPECT_EQ(flow_count(500), 500);
  EXPECT_EQ(flow_count(1000), 500);
}

Deadline soon() { return std::chrono::system_clock::now() + 20s; }

TEST(HubbleGrpc, FlowsAreReadThroughReflectionAndRenderedByTheirJsonNames) {
  ObserverServer relay(RelayMode::flows);
  auto flows = fetchHubbleFlows(soon(), static_cast<std::uint16_t>(relay.port()), 3);
  ASSERT_TRUE(flows.ok()) << flows.error().text();
  ASSERT_EQ(flows->size(), 3u);
  const auto& tcp = (*flows)[0];
  EXPECT_EQ(tcp.summary, "client-0 -> server FORWARDED TCP/8080");
  EXPECT_EQ(tcp.time, "2023-11-14T22:13:20Z");
  EXPECT_EQ(tcp.type, "L3_L4");
  EXPECT_EQ(tcp.sourceNamespace, "ns-a");
  EXPECT_EQ(tcp.nodeName, "kwok-node-0");
  const auto& udp = (*flows)[1];
  EXPECT_EQ(udp.summary, "client-1 -> 10.96.0.10 DROPPED UDP/53");
  EXPECT_EQ(udp.dropReason, "POLICY_DENIED");
  EXPECT_EQ(udp.sourcePort, "53000");
  EXPECT_EQ(bj::parse(udp.rawJson).at("IP").at("destination"), "10.96.0.10");
  ASSERT_TRUE(relay.last_request());
  EXPECT_EQ(relay.last_request()->number, 3u);
  EXPECT_FALSE(relay.last_request()->follow);
}

TEST(HubbleGrpc, AStreamShorterThanAskedGivesWhatCame) {
  ObserverServer relay(RelayMode::flows, 2);
  auto flows = fetchHubbleFlows(soon(), static_cast<std::uint16_t>(relay.port()), 10);
  ASSERT_TRUE(flows.ok()) << flows.error().text();
  EXPECT_EQ(flows->size(), 2u);
}

TEST(HubbleGrpc, AStreamWithoutFlowsFails) {
  struct Case {
    RelayMode mode;
    std::string error;
  };
  const Case cases[] = {
      {RelayMode::immediate_end, "failed to receive Hubble flows: EOF"},
      {RelayMode::no_flows, "failed to receive Hubble flows: EOF"},
      {RelayMode::unregistered, "failed to receive Hubble flows: rpc error: code = Unimplemented desc = "},
  };
  for (const auto& c : cases) {
    ObserverServer relay(c.mode);
    auto flows = fetchHubbleFlows(soon(), static_cast<std::uint16_t>(relay.port()), 5);
    ASSERT_FALSE(flows.ok());
    EXPECT_EQ(flows.error().text(), c.error);
  }
}

TEST(HubbleGrpc, ARelayThatDoesNotAnswerFailsTheReflectionExchange) {
  int port = 0;
  {
    ObserverServer gone(RelayMode::flows);
    port = gone.port();
  }
  auto flows = fetchHubbleFlows(std::chrono::system_clock::now() + 3s, static_cast<std::uint16_t>(port), 5);
  ASSERT_FALSE(flows.ok());
  EXPECT_EQ(flows.error().text().rfind("failed to ", 0), 0u) << flows.error().text();
  EXPECT_NE(flows.error().text().find("reflection"), std::string::npos) << flows.error().text();
}

}  // namespace
}  // namespace lumavane::cluster::hubble
