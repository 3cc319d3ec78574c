// Gateway API rows and status rules, without a cluster.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "cluster/gateway/gateway_rows.hpp"
#include "json/encode.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::gateway {
namespace {

// The row as compact JSON, without its age and creation time (the fixtures
// have none).
std::string row_json(std::string_view kind, const std::string& obj) {
  // A malformed fixture makes parse throw, which fails the test before anything is compared.
  auto row = json::encode(convertGatewayResource(kind, boost::json::parse(obj), std::chrono::system_clock::now()));
  // Erasing an absent key does nothing, so these two lines hold whether or not the encoder writes
  // the member.
  row.as_object().erase("age");
  row.as_object().erase("creationTimestamp");
  // The result is compared as text, so the order in which GatewayResourceSummary::members visits
  // the fields is part of what the tests pin down.
  return json::write(row);
}

// Each case converts one object and compares the whole row, so a field added to the row or moved
// within it changes the expected strings here. An empty namespace or class is left out of the
// JSON, while an empty status, host list or address list is still written.
TEST(GatewayRow, ObjectsGiveTheirRows) {
  struct Case {
    const char* what;
    const char* kind;
    std::string obj;
    std::string row;
  };
  // In the gateway case four listeners, one of them empty, give listenerCount 4 but only two
  // hosts, and the lack of conditions gives "Pending". In the HTTPRoute case the ref without a
  // name and the plain string are dropped, leaving "N/A, B", and the lack of status.parents gives
  // "Unknown". The last case has a gatewayClassName and a rule in its spec, yet neither shows,
  // because no branch of the conversion matches its kind.
  const std::vector<Case> cases = {
      {"class without namespace, controller as class", "GatewayClass",
       R"({"metadata":{"name":"c"},"spec":{"controllerName":"example.com/ctl"},
           "status":{"conditions":[{"type":"Accepted","status":"True"}]}})",
       R"({"kind":"GatewayClass","name":"c","status":"Accepted","class":"example.com/ctl","hosts":[],"addresses":[],"ruleCount":0,"listenerCount":0})"},
      {"gateway: repeated and missing hostnames, addresses once, listeners all counted", "Gateway",
       R"({"metadata":{"name":"g","namespace":"n","labels":{"a":"b"}},
           "spec":{"gatewayClassName":"c","listeners":[{"hostname":"a.example"},{"hostname":"a.example"},{},
                   {"hostname":"b.example"}]},
           "status":{"addresses":[{"value":"10.0.0.1"},{"value":""},{"value":"10.0.0.1"},"x"]}})",
       R"({"kind":"Gateway","name":"g","namespace":"n","status":"Pending","class":"c","hosts":["a.example","b.example"],"addresses":["10.0.0.1"],"ruleCount":0,"listenerCount":4,"labels":{"a":"b"}})"},
      {"route: parent refs with and without namespace, one without name", "HTTPRoute",
       R"({"metadata":{"name":"r","namespace":"n"},
           "spec":{"hostnames":["h.example","","h.example","i.example"],"rules":[{},{}],
                   "parentRefs":[{"name":"A","namespace":"N"},{"name":"B"},{"namespace":"X"},"junk"]}})",
       R"({"kind":"HTTPRoute","name":"r","namespace":"n","status":"Unknown","class":"N/A, B","hosts":["h.example","i.example"],"addresses":[],"ruleCount":2,"listenerCount":0})"},
      {"grpc route read as a route", "GRPCRoute",
       R"({"metadata":{"name":"r","namespace":"n"},"spec":{"rules":[{}]},
           "status":{"parents":[{"conditions":[{"type":"Accepted","status":"False"}]}]}})",
       R"({"kind":"GRPCRoute","name":"r","namespace":"n","status":"Not Accepted","hosts":[],"addresses":[],"ruleCount":1,"listenerCount":0})"},
      {"other kind keeps only the common fields", "Other",
       R"({"metadata":{"name":"o","namespace":"n"},"spec":{"gatewayClassName":"c","rules":[{}]}})",
       R"({"kind":"Other","name":"o","namespace":"n","status":"","hosts":[],"addresses":[],"ruleCount":0,"listenerCount":0})"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the streamed text tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(row_json(c.kind, c.obj), c.row) << c.what;
}

// Runs the three status functions from one table. They share a signature, so each case carries a
// pointer to the rule it checks.
TEST(GatewayRow, StatusRules) {
  struct Case {
    const char* what;
    std::string (*rule)(const boost::json::value&);
    std::string obj;
    std::string status;
  };
  // The cases fix the precedence between verdicts. For the class with two Accepted conditions the
  // string "x" is skipped and the False that comes first decides. For the gateway with Programmed
  // "Unknown", which is neither True nor False, the Accepted condition decides. The last route has
  // parents but only a ResolvedRefs condition, so neither flag is set and the result is "Pending",
  // unlike the empty parents list, which gives "Unknown".
  const std::vector<Case> cases = {
      {"class accepted", gatewayClassStatus, R"({"status":{"conditions":[{"type":"Accepted","status":"True"}]}})",
       "Accepted"},
      {"class refused", gatewayClassStatus, R"({"status":{"conditions":[{"type":"Accepted","status":"False"}]}})",
       "Not Accepted"},
      {"class without conditions", gatewayClassStatus, R"({})", "Unknown"},
      {"class: first condition of the type counts", gatewayClassStatus,
       R"({"status":{"conditions":["x",{"type":"Accepted","status":"False"},{"type":"Accepted","status":"True"}]}})",
       "Not Accepted"},
      {"gateway programmed wins over accepted", gatewayStatus,
       R"({"status":{"conditions":[{"type":"Accepted","status":"False"},{"type":"Programmed","status":"True"}]}})",
       "Programmed"},
      {"gateway not programmed", gatewayStatus,
       R"({"status":{"conditions":[{"type":"Accepted","status":"True"},{"type":"Programmed","status":"False"}]}})",
       "Not Programmed"},
      {"gateway programmed unknown falls back to accepted", gatewayStatus,
       R"({"status":{"conditions":[{"type":"Programmed","status":"Unknown"},{"type":"Accepted","status":"True"}]}})",
       "Accepted"},
      {"gateway not accepted", gatewayStatus, R"({"status":{"conditions":[{"type":"Accepted","status":"False"}]}})",
       "Not Accepted"},
      {"gateway without conditions", gatewayStatus, R"({})", "Pending"},
      {"route without parents", gatewayRouteStatus, R"({"status":{"parents":[]}})", "Unknown"},
      {"route: any true wins over false", gatewayRouteStatus,
       R"({"status":{"parents":[{"conditions":[{"type":"Accepted","status":"False"}]},
                                {"conditions":[{"type":"Accepted","status":"True"}]}]}})",
       "Accepted"},
      {"route: only other condition types", gatewayRouteStatus,
       R"({"status":{"parents":[{"conditions":[{"type":"ResolvedRefs","status":"True"}]},"x"]}})", "Pending"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rule(boost::json::parse(c.obj)), c.status) << c.what;
}

// The expected order is not alphabetical: GatewayClass comes before Gateway and HTTPRoute before
// GRPCRoute, as in the table, so a plain comparison of kind names would fail here.
TEST(GatewayRow, RowsSortByKindThenNamespaceThenName) {
  std::vector<GatewayResourceSummary> rows(5);
  rows[0].kind = "GRPCRoute", rows[0].meta = {.name = "a", .ns = "a"};
  // This row and the next have namespace and name crossed: a in namespace b against b in namespace
  // a. The expected a/b before b/a shows that the namespace is compared before the name.
  rows[1].kind = "Gateway", rows[1].meta = {.name = "a", .ns = "b"};
  rows[2].kind = "Gateway", rows[2].meta = {.name = "b", .ns = "a"};
  // The name z and the missing namespace do not matter, because the kind's rank of 0 already puts
  // this row first.
  rows[3].kind = "GatewayClass", rows[3].meta = {.name = "z"};
  rows[4].kind = "HTTPRoute", rows[4].meta = {.name = "a", .ns = "a"};
  sort_gateway_rows(rows);
  std::vector<std::string> order;
  // A row without a namespace leaves nothing before the slash, hence "GatewayClass:/z".
  for (const auto& r : rows) order.push_back(r.kind + ":" + r.meta.ns + "/" + r.meta.name);
  EXPECT_EQ(order, (std::vector<std::string>{"GatewayClass:/z", "Gateway:a/b", "Gateway:b/a", "HTTPRoute:a/a",
                                             "GRPCRoute:a/a"}));
}

TEST(GatewayRow, KindByNameIsExact) {
  // ASSERT_NE ends the test on null, so the next line does not dereference a null pointer.
  ASSERT_NE(gatewayAPIKindByName("HTTPRoute"), nullptr);
  EXPECT_EQ(gatewayAPIKindByName("HTTPRoute")->resource, "httproutes");
  // The match is case-sensitive.
  EXPECT_EQ(gatewayAPIKindByName("httproute"), nullptr);
  EXPECT_EQ(gatewayAPIKindByName(""), nullptr);
}

}  // namespace
}  // namespace lumavane::cluster::gateway
