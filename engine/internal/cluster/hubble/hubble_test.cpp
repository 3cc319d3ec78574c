// The flow reader without a cluster: the summary of one flow, the relay's
// ports, and the gRPC exchange against a relay of the tests' own on
// loopback (reflection first, then the flow stream).

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>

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

// A relay's reflected descriptors, as text: GetFlowsRequest with `request`'s
// fields, GetFlowsResponse with `response`'s.
std::string observer_file(const std::string& request, const std::string& response) {
  return R"(name: "observer.proto" package: "observer" syntax: "proto3"
    message_type { name: "Flow" field { name: "uuid" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL } }
    message_type { name: "GetFlowsRequest" )" +
         request + R"( }
    message_type { name: "GetFlowsResponse" )" +
         response + R"( }
    service { name: "Observer" method { name: "GetFlows" input_type: ".observer.GetFlowsRequest"
      output_type: ".observer.GetFlowsResponse" server_streaming: true } })";
}

TEST(HubbleGrpc, ARelayDescriptorThatDoesNotFitIsRefusedNotSet) {
  const std::string number = R"(field { name: "number" number: 1 type: TYPE_UINT64 label: LABEL_OPTIONAL })";
  const std::string follow = R"(field { name: "follow" number: 3 type: TYPE_BOOL label: LABEL_OPTIONAL })";
  const std::string flow =
      R"(field { name: "flow" number: 1 type: TYPE_MESSAGE type_name: ".observer.Flow" label: LABEL_OPTIONAL })";
  const auto repeated = [](std::string f) { return f.replace(f.find("LABEL_OPTIONAL"), 14, "LABEL_REPEATED"); };
  const struct {
    const char* name;
    std::string request, response;
    const char* refused;  // "" when the request is made
  } cases[] = {
      {"the relay's own shape", number + follow, flow, ""},
      {"without number and follow", "", flow, ""},
      {"a repeated number", repeated(number) + follow, flow, "field number is not a single integer"},
      {"a number of text", R"(field { name: "number" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL })", flow,
       "field number is not a single integer"},
      {"a repeated follow", number + repeated(follow), flow, "field follow is not a single bool"},
      {"a repeated flow", number, repeated(flow), "no single message field flow"},
      {"no flow", number, "", "no single message field flow"},
  };
  for (const auto& c : cases) {
    google::protobuf::FileDescriptorProto file;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(observer_file(c.request, c.response), &file)) << c.name;
    google::protobuf::DescriptorPool pool;
    ASSERT_NE(pool.BuildFile(file), nullptr) << c.name;
    const auto* method = pool.FindMethodByName("observer.Observer.GetFlows");
    ASSERT_NE(method, nullptr) << c.name;
    google::protobuf::DynamicMessageFactory factory(&pool);
    auto request = makeFlowsRequest(factory, *method, 7);
    if (*c.refused == '\0') {
      ASSERT_TRUE(request) << c.name << ": " << request.error().text();
      if (const auto* f = method->input_type()->FindFieldByName("number")) {
        EXPECT_EQ((*request)->GetReflection()->GetUInt64(**request, f), 7u) << c.name;
      }
    } else {
      ASSERT_FALSE(request) << c.name;
      EXPECT_NE(request.error().text().find(c.refused), std::string::npos) << c.name << ": " << request.error().text();
    }
  }
}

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

TEST(HubbleGrpc, ARelayWhoseDescriptorsDoNotFitGetsNoCall) {
  ObserverServer relay(RelayMode::repeated_args);
  auto flows = fetchHubbleFlows(soon(), static_cast<std::uint16_t>(relay.port()), 5);
  ASSERT_FALSE(flows.ok());
  EXPECT_EQ(flows.error().text(),
            "the relay's observer.GetFlowsRequest does not fit: its field number is not a single integer");
  EXPECT_FALSE(relay.last_request());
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
