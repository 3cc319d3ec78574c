// Service, Endpoints and network policy rows from small objects that each
// show one rule, and the count read from a list of one item.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "cluster/networking/counts.hpp"
#include "cluster/networking/network_policies.hpp"
#include "cluster/networking/services.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::networking {
namespace {

using Strings = std::vector<std::string>;

bj::value json_of(const std::string& text) { return boost::json::parse(text); }

// Fixed clock handed to each conversion, so ages do not depend on when the tests run. The parse
// result is dereferenced during static initialisation, so the text must be a valid RFC 3339 time.
const kube::TimePoint kNow = *kube::parse_rfc3339("2026-01-01T00:00:00Z");

// Splices the argument straight after the metadata member and then closes the object, so it must
// be one or more whole members with no leading comma and no closing brace. An empty argument would
// leave a trailing comma, which the parser rejects by throwing.
ServiceSummary service(const std::string& spec_and_status) {
  return convertServiceToSummary(json_of(R"({"metadata":{"name":"s","namespace":"n"},)" + spec_and_status + "}"), kNow);
}

// The rows fix which rule wins. A deletion timestamp beats missing endpoints, and a load balancer
// without ingress is Pending even with 1 of 1 addresses ready. Once it has ingress, zero ready
// addresses give No Endpoints. ExternalName stays Active with none at all.
TEST(ServiceStatus, FromDeletionTypeIngressAndReadyAddresses) {
  const struct {
    const char* name;
    // The terminating row carries a second metadata member. Boost.JSON keeps the last of duplicate
    // keys, so that one, with its deletionTimestamp, replaces the one written by the helper.
    std::string object;  // spec, status and extra metadata members
    // Both the input to the status step and the expected counts in the row, so the step must store
    // them unchanged.
    std::int64_t ready, total;
    // False means the zeros are unknown, not measured. The same object with 0 of 0 is No Endpoints
    // when this is true and Active when it is false.
    bool endpoints_listed;
    const char* type;
    const char* status;
  } cases[] = {
      {"cluster ip with ready addresses", R"("spec":{"type":"ClusterIP"})", 2, 3, true, "ClusterIP", "Active"},
      {"empty type is ClusterIP", R"("spec":{})", 1, 1, true, "ClusterIP", "Active"},
      {"only not-ready addresses", R"("spec":{})", 0, 2, true, "ClusterIP", "No Endpoints"},
      {"no Endpoints object", R"("spec":{})", 0, 0, true, "ClusterIP", "No Endpoints"},
      {"Endpoints list failed", R"("spec":{})", 0, 0, false, "ClusterIP", "Active"},
      {"load balancer without ingress", R"("spec":{"type":"LoadBalancer"})", 0, 0, true, "LoadBalancer", "Pending"},
      {"load balancer with empty ingress", R"("spec":{"type":"LoadBalancer"},"status":{"loadBalancer":{"ingress":[]}})",
       1, 1, true, "LoadBalancer", "Pending"},
      {"load balancer with ingress and no address",
       R"("spec":{"type":"LoadBalancer"},"status":{"loadBalancer":{"ingress":[{"ip":"1.2.3.4"}]}})", 0, 0, true,
       "LoadBalancer", "No Endpoints"},
      {"external name", R"("spec":{"type":"ExternalName","externalName":"x.example"})", 0, 0, true, "ExternalName",
       "Active"},
      {"terminating", R"("spec":{},"metadata":{"name":"s","deletionTimestamp":"2026-01-01T00:00:00Z"})", 0, 0, true,
       "ClusterIP", "Terminating"},
  };
  for (const auto& c : cases) {
    auto row = service(c.object);
    // Status is settled in two steps: the conversion sees only the Service, and this call then
    // adds the endpoint counts. The expected No Endpoints texts depend on it, because the
    // conversion alone leaves such a Service Active.
    applyServiceEndpointStatus(row, c.ready, c.total, c.endpoints_listed);
    EXPECT_EQ(row.type, c.type) << c.name;
    EXPECT_EQ(row.status, c.status) << c.name;
    EXPECT_EQ(row.readyEndpoints, c.ready) << c.name;
    EXPECT_EQ(row.totalEndpoints, c.total) << c.name;
  }
}

// Compares whole serialized text, so a reordered, added or dropped member fails as surely as a
// wrong value.
TEST(ServiceRow, MembersInOrderAndOmittedWhenEmpty) {
  // The input leaves gaps on purpose. The first port has no protocol and becomes TCP, and its
  // numeric targetPort 8080 comes out as the string "8080". The second has no name or nodePort,
  // and both are left out. The third ingress entry has neither ip nor hostname and adds nothing to
  // loadBalancerIPs.
  auto row = convertServiceToSummary(json_of(R"({"metadata":{"name":"web","namespace":"shop",
      "creationTimestamp":"2025-12-31T23:00:00Z","labels":{"app":"web"}},
    "spec":{"type":"LoadBalancer","clusterIP":"10.0.0.5","clusterIPs":["10.0.0.5"],"selector":{"app":"web"},
      "sessionAffinity":"None","ports":[
        {"name":"http","port":80,"targetPort":8080,"nodePort":30080},
        {"port":53,"protocol":"UDP","targetPort":"dns"}]},
    "status":{"loadBalancer":{"ingress":[{"ip":"1.2.3.4"},{"hostname":"lb.example"},{"ipMode":"VIP"}]}}})"),
                                     kNow);
  // The expected text below is built from the row's own timestamp, so an empty one would match
  // itself there; this check rules that out.
  EXPECT_FALSE(row.meta.creationTimestamp.empty());
  // Age and timestamp are spliced in from the row, which keeps their exact wording out of this
  // test. The status is Active beside zero endpoints because the endpoint step has not run.
  EXPECT_EQ(boost::json::serialize(json::to_value(row)),
            R"({"name":"web","namespace":"shop","type":"LoadBalancer","status":"Active","readyEndpoints":0,)"
            R"("totalEndpoints":0,"clusterIP":"10.0.0.5","clusterIPs":["10.0.0.5"],)"
            R"("loadBalancerIPs":["1.2.3.4","lb.example"],"ports":[)"
            R"({"name":"http","protocol":"TCP","port":80,"targetPort":"8080","nodePort":30080},)"
            R"({"protocol":"UDP","port":53,"targetPort":"dns"}],"selector":{"app":"web"},"sessionAffinity":"None",)"
            R"("age":")" +
                row.meta.age + R"(","creationTimestamp":")" + row.meta.creationTimestamp +
                R"(","labels":{"app":"web"}})");

  // With nothing set, clusterIP, selector, sessionAffinity and labels vanish, but ports stays as
  // an empty array and creationTimestamp as an empty string.
  auto bare = convertServiceToSummary(json_of(R"({"metadata":{"name":"b","namespace":"n"},"spec":{}})"), kNow);
  EXPECT_EQ(boost::json::serialize(json::to_value(bare)),
            R"({"name":"b","namespace":"n","type":"ClusterIP","status":"Active","readyEndpoints":0,)"
            R"("totalEndpoints":0,"ports":[],"age":")" +
                bare.meta.age + R"(","creationTimestamp":""})");
}

TEST(EndpointsRow, AddressesInSubsetOrderPortsOnceAndStatus) {
  // Two subsets share a port: web/80 has no protocol in the first and an explicit TCP in the
  // second.
  auto row = convertEndpointsToSummary(json_of(R"({"metadata":{"name":"web","namespace":"shop"},"subsets":[
      {"addresses":[{"ip":"10.1.0.1","nodeName":"n1","targetRef":{"kind":"Pod","name":"web-1"}}],
       "notReadyAddresses":[{"ip":"10.1.0.2","hostname":"h2"}],
       "ports":[{"name":"web","port":80},{"name":"web","port":80,"protocol":"UDP"}]},
      {"addresses":[{"ip":"10.1.0.3"}],
       "ports":[{"name":"web","port":80,"protocol":"TCP"},{"name":"alt","port":80}]}]})"),
                                       kNow);
  // Order follows the subsets, and inside a subset the ready addresses come before the not-ready
  // ones, hence .1, .2, .3.
  EXPECT_EQ(boost::json::serialize(json::to_value(row.addresses)),
            R"([{"ip":"10.1.0.1","nodeName":"n1","targetKind":"Pod","targetName":"web-1","ready":true},)"
            R"({"ip":"10.1.0.2","hostname":"h2","ready":false},{"ip":"10.1.0.3","ready":true}])");
  // Ports are compared by name, protocol and number after the TCP default is filled in. The four
  // listed entries therefore give three: web/TCP appears once, while web/UDP stays separate.
  EXPECT_EQ(boost::json::serialize(json::to_value(row.ports)),
            R"([{"name":"web","protocol":"TCP","port":80},{"name":"web","protocol":"UDP","port":80},)"
            R"({"name":"alt","protocol":"TCP","port":80}])");
  // Two ready addresses beside one that is not still make the whole row Ready.
  EXPECT_EQ(row.readyCount, 2);
  EXPECT_EQ(row.notReadyCount, 1);
  EXPECT_EQ(row.status, "Ready");

  // Without a ready address the status depends on whether there are not-ready ones. A subset
  // holding only ports has no addresses and counts as Empty.
  const struct {
    const char* subsets;
    const char* status;
  } statuses[] = {
      {R"([{"notReadyAddresses":[{"ip":"10.0.0.1"}]}])", "Not Ready"},
      {R"([])", "Empty"},
      {R"([{"ports":[{"port":80}]}])", "Empty"},
  };
  for (const auto& c : statuses) {
    auto e = convertEndpointsToSummary(
        json_of(std::string(R"({"metadata":{"name":"e","namespace":"n"},"subsets":)") + c.subsets + "}"), kNow);
    EXPECT_EQ(e.status, c.status) << c.subsets;
  }
  // An object with no subsets member still writes both arrays. The at() call throws if the member
  // is absent, so presence is checked along with the value.
  auto empty = convertEndpointsToSummary(json_of(R"({"metadata":{"name":"e","namespace":"n"}})"), kNow);
  auto v = json::to_value(empty);
  EXPECT_EQ(boost::json::serialize(v.at("addresses")), "[]");
  EXPECT_EQ(boost::json::serialize(v.at("ports")), "[]");
}

// Terms are sorted by key, not by their printed text, so !c falls between b and env, and the
// values in a set are sorted too: prod,dev prints as dev,prod. For an equal key the label term
// precedes the expression, giving k=v,k. An In without values, an Exists with values, the operator
// Gt, or a malformed key or value turns the whole text into <error>.
TEST(NetworkPolicySelector, TextForms) {
  const struct {
    const char* selector;  // "" for none
    const char* text;
  } cases[] = {
      {"", "all pods"},
      {"null", "all pods"},
      {"{}", "all pods"},
      {R"({"matchLabels":{},"matchExpressions":[]})", "all pods"},
      {R"({"matchLabels":{"tier":"web","app":"shop"}})", "app=shop,tier=web"},
      {R"({"matchExpressions":[{"key":"env","operator":"In","values":["prod","dev"]},
          {"key":"b","operator":"NotIn","values":["x"]},{"key":"a","operator":"Exists"},
          {"key":"c","operator":"DoesNotExist"}]})",
       "a,b notin (x),!c,env in (dev,prod)"},
      {R"({"matchLabels":{"k":"v"},"matchExpressions":[{"key":"k","operator":"Exists"}]})", "k=v,k"},
      {R"({"matchLabels":{"example.com/role":"db"}})", "example.com/role=db"},
      {R"({"matchExpressions":[{"key":"env","operator":"In","values":[]}]})", "<error>"},
      {R"({"matchExpressions":[{"key":"env","operator":"Exists","values":["x"]}]})", "<error>"},
      {R"({"matchExpressions":[{"key":"env","operator":"Gt","values":["1"]}]})", "<error>"},
      {R"({"matchLabels":{"bad key":"v"}})", "<error>"},
      {R"({"matchLabels":{"k":"-bad"}})", "<error>"},
  };
  for (const auto& c : cases) {
    // Declared outside the condition because the call below takes its address.
    bj::value v;
    // Empty text is not valid JSON, so that case skips the parse and passes a null pointer. The
    // "null" case passes a pointer to a JSON null instead, and both must read as all pods.
    if (*c.selector) v = json_of(c.selector);
    EXPECT_EQ(formatNetworkPolicySelector(*c.selector ? &v : nullptr), c.text) << c.selector;
  }
}

// The pod part comes before the namespace part. An empty namespaceSelector is still printed, as
// all namespaces, whereas a peer with no parts at all reads all sources.
TEST(NetworkPolicyPeer, Parts) {
  const struct {
    const char* peer;
    const char* text;
  } cases[] = {
      {R"({})", "all sources"},
      {R"({"podSelector":{"matchLabels":{"app":"web"}}})", "pod: app=web"},
      {R"({"podSelector":{"matchLabels":{"app":"web"}},"namespaceSelector":{}})", "pod: app=web, ns: all namespaces"},
      {R"({"namespaceSelector":{"matchLabels":{"team":"a"}}})", "ns: team=a"},
      {R"({"ipBlock":{"cidr":"10.0.0.0/8","except":["10.1.0.0/16","10.2.0.0/16"]}})",
       "ipBlock: 10.0.0.0/8 except 10.1.0.0/16, 10.2.0.0/16"},
      {R"({"ipBlock":{"cidr":"0.0.0.0/0"}})", "ipBlock: 0.0.0.0/0"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNetworkPolicyPeer(json_of(c.peer)), c.text) << c.peer;
}

TEST(NetworkPolicyPort, Texts) {
  // A port may be a number or a name, and both reach the formatter as JSON values.
  const bj::value number = 8000, name = "http";
  // The third argument is the end of a range and needs a port to start from: 8000 with 9000 gives
  // 8000-9000, but in the last check, with no port, the 9000 is ignored.
  EXPECT_EQ(formatNetworkPolicyPort("UDP", &number, 9000), "8000-9000/UDP");
  EXPECT_EQ(formatNetworkPolicyPort(std::nullopt, &number, std::nullopt), "8000/TCP");
  EXPECT_EQ(formatNetworkPolicyPort(std::nullopt, &name, std::nullopt), "http/TCP");
  EXPECT_EQ(formatNetworkPolicyPort("SCTP", nullptr, 9000), "all ports/SCTP");
}

TEST(NetworkPolicyRules, DescriptionsAndDefaults) {
  const bj::value ports = json_of(R"([{"port":80},{"protocol":"UDP","port":53}])");
  const bj::value peers = json_of(R"([{"podSelector":{"matchLabels":{"a":"b"}}},{"ipBlock":{"cidr":"10.0.0.0/8"}}])");
  // Ports are the first argument and peers the second, the reverse of their order in the
  // description. Peers are joined with a bar and ports with a comma.
  auto in = networkPolicyIngressRuleDetail(&ports, &peers);
  EXPECT_EQ(in.direction, "Ingress");
  EXPECT_EQ(in.description, "From pod: a=b | ipBlock: 10.0.0.0/8 on 80/TCP, 53/UDP");
  // A null list means no restriction, and the default phrase is also stored as the single element
  // of the list, so neither list is empty.
  auto open_in = networkPolicyIngressRuleDetail(nullptr, nullptr);
  EXPECT_EQ(open_in.peers, Strings{"all sources"});
  EXPECT_EQ(open_in.ports, Strings{"all ports"});
  EXPECT_EQ(open_in.description, "From all sources on all ports");
  auto open_out = networkPolicyEgressRuleDetail(nullptr, nullptr);
  EXPECT_EQ(open_out.direction, "Egress");
  EXPECT_EQ(open_out.description, "To all destinations on all ports");
  // An entry with only a protocol still narrows the rule, so it keeps its suffix instead of
  // becoming plain all ports.
  const bj::value only_protocol = json_of(R"([{"protocol":"UDP"}])");
  EXPECT_EQ(networkPolicyEgressRuleDetail(&only_protocol, nullptr).ports, Strings{"all ports/UDP"});
}

// Without policyTypes, Ingress applies even when there are no ingress rules, and Egress is added
// only when egress rules exist. An explicit list is taken as given, so Egress alone does not bring
// Ingress with it. An empty rule object still counts as one rule.
TEST(NetworkPolicyRow, EffectiveTypesAndRules) {
  const struct {
    const char* spec;
    Strings types;
    const char* status;
    std::int64_t ingress_rules, egress_rules;
  } cases[] = {
      {R"({"podSelector":{}})", {"Ingress"}, "Ingress", 0, 0},
      {R"({"podSelector":{},"ingress":[{}]})", {"Ingress"}, "Ingress", 1, 0},
      {R"({"podSelector":{},"egress":[{}]})", {"Ingress", "Egress"}, "Ingress + Egress", 0, 1},
      {R"({"podSelector":{},"policyTypes":["Egress"]})", {"Egress"}, "Egress", 0, 0},
  };
  for (const auto& c : cases) {
    auto row = convertNetworkPolicyToSummary(
        json_of(std::string(R"({"metadata":{"name":"p","namespace":"n"},"spec":)") + c.spec + "}"), kNow);
    EXPECT_EQ(row.policyTypes, c.types) << c.spec;
    EXPECT_EQ(row.status, c.status) << c.spec;
    EXPECT_EQ(row.podSelector, "all pods") << c.spec;
    EXPECT_EQ(row.ingressRules, c.ingress_rules) << c.spec;
    EXPECT_EQ(row.egressRules, c.egress_rules) << c.spec;
    // The counts are separate members from the lists, so their agreement is checked here.
    EXPECT_EQ(row.ingress.size(), static_cast<std::size_t>(c.ingress_rules)) << c.spec;
    EXPECT_EQ(row.egressDetails.size(), static_cast<std::size_t>(c.egress_rules)) << c.spec;
  }
  // One policy taken through selector, peer and port formatting together; its egress rule has no
  // ports and falls back to all ports.
  auto row = convertNetworkPolicyToSummary(json_of(R"({"metadata":{"name":"p","namespace":"n"},"spec":{
      "podSelector":{"matchLabels":{"app":"db"}},
      "ingress":[{"from":[{"podSelector":{"matchLabels":{"app":"api"}}}],"ports":[{"port":5432}]}],
      "egress":[{"to":[{"ipBlock":{"cidr":"10.0.0.0/8"}}]}]}})"),
                                           kNow);
  EXPECT_EQ(row.podSelector, "app=db");
  EXPECT_EQ(row.ingress, Strings{"From pod: app=api on 5432/TCP"});
  EXPECT_EQ(row.egress, Strings{"To ipBlock: 10.0.0.0/8 on all ports"});
  auto v = json::to_value(row);
  EXPECT_EQ(boost::json::serialize(v.at("egressDetails")),
            R"([{"direction":"Egress","peers":["ipBlock: 10.0.0.0/8"],"ports":["all ports"],)"
            R"("description":"To ipBlock: 10.0.0.0/8 on all ports"}])");
}

// The total is the items present plus remainingItemCount, so 1 + 249 = 250. A continue token
// without that count adds nothing, leaving 1.
TEST(ListTotalCount, ItemsPlusRemaining) {
  EXPECT_EQ(listTotalCount(json_of(R"({"metadata":{"remainingItemCount":249},"items":[{}]})")), 250);
  EXPECT_EQ(listTotalCount(json_of(R"({"metadata":{"continue":"x"},"items":[{}]})")), 1);
  EXPECT_EQ(listTotalCount(json_of(R"({"metadata":{},"items":[]})")), 0);
}

}  // namespace
}  // namespace lumavane::cluster::networking
