// Service, Endpoints, network policy and count methods through the real
// engine against the local test cluster. Every test works in Kubernetes
// namespaces of its own.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"

namespace lumavane::networking_it {
namespace {

using namespace workloads_it;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// A value that is not a string gives "", so a wrong type shows up as a failed comparison instead
// of an exception.
std::string text(const bj::value& v) { return v.is_string() ? std::string(v.as_string()) : std::string(); }

// Builds the params by plain joining without escaping, which is enough because Kubernetes
// namespace names hold no quotes or backslashes.
std::string in_namespace(const std::string& ns) { return R"({"namespace":")" + ns + R"("})"; }

// The result points into list, so list must stay alive and unchanged while it is used; that is why
// the tests keep the list in a variable.
const bj::value* row_named(const bj::value& list, const std::string& ns, const std::string& name) {
  for (const auto& row : list.at("items").as_array()) {
    if (text(row.at("namespace")) == ns && text(row.at("name")) == name) return &row;
  }
  return nullptr;
}

// Keeps the order of the rows, so comparing with a literal vector checks the order as well. The
// namespace filter hides objects that other tests make meanwhile, which an all-namespaces list
// would show.
std::vector<std::string> names_in(const bj::value& list, const std::string& ns) {
  std::vector<std::string> names;
  for (const auto& row : list.at("items").as_array()) {
    if (text(row.at("namespace")) == ns) names.push_back(text(row.at("name")));
  }
  return names;
}

// Rows in namespace-then-name order, byte by byte.
bool sorted(const bj::value& list) {
  std::string last;
  for (const auto& row : list.at("items").as_array()) {
    // The zero byte sorts below every character of a name, so namespace "a" stays before "a-b"
    // whatever the row names are. Without it, "a" + "z" would compare above "a-b" + "c" and a
    // correct order would be reported as wrong.
    auto key = text(row.at("namespace")) + '\0' + text(row.at("name"));
    if (key < last) return false;
    // Equal neighbours pass, since only a smaller key fails. The first row passes too, because
    // nothing sorts below the empty string.
    last = key;
  }
  return true;
}

// Gives each test its own kubectl with admin rights for setting up objects, whichever identity the
// engine session under test then uses.
class Networking : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }
  // An ASSERT in a helper ends the helper, not the test that called it, so a failed apply is
  // recorded with kubectl's output and the test body goes on.
  void apply(const std::string& ns, const std::string& manifest) {
    auto r = kubectl().apply(ns, manifest);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  std::unique_ptr<Kubectl> kubectl_;
};

// Covers the service statuses side by side: endpoints written by hand, a selector without pods, an
// external name and a load balancer still waiting. A second namespace checks the filtering and a
// third stays empty.
TEST_F(Networking, ServicesCarryTheirEndpointCountsAndStatus) {
  TestNamespace a(kubectl(), "net-it-svc-a");
  TestNamespace b(kubectl(), "net-it-svc-b");
  TestNamespace empty(kubectl(), "net-it-svc-empty");
  // "manual" has no selector, so its Endpoints object is only what is written here.
  apply(a.name(), R"({"apiVersion":"v1","kind":"List","items":[
    {"apiVersion":"v1","kind":"Service","metadata":{"name":"manual","labels":{"tier":"db"}},
     "spec":{"ports":[{"name":"web","port":80,"targetPort":8080}]}},
    {"apiVersion":"v1","kind":"Endpoints","metadata":{"name":"manual"},"subsets":[
      {"addresses":[{"ip":"10.9.0.1"},{"ip":"10.9.0.2"}],"notReadyAddresses":[{"ip":"10.9.0.3"}],
       "ports":[{"name":"web","port":80}]},
      {"addresses":[{"ip":"10.9.0.4","hostname":"four"}],"ports":[{"name":"web","port":80,"protocol":"TCP"},
       {"name":"web","port":80,"protocol":"UDP"}]}]},
    {"apiVersion":"v1","kind":"Service","metadata":{"name":"lonely"},
     "spec":{"selector":{"app":"nothing-matches"},"ports":[{"port":81,"targetPort":"http"}]}},
    {"apiVersion":"v1","kind":"Service","metadata":{"name":"away"},
     "spec":{"type":"ExternalName","externalName":"example.com"}},
    {"apiVersion":"v1","kind":"Service","metadata":{"name":"balanced"},
     "spec":{"type":"LoadBalancer","selector":{"app":"x"},"ports":[{"port":443,"protocol":"TCP"}]}}]})");
  apply(b.name(), R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"other"},
     "spec":{"ports":[{"port":53,"protocol":"UDP"}]}})");
  // The session starts after the objects are applied, so they exist before its first list.
  EngineSession engine(env().kubeconfig_admin());

  auto list = engine.result("services.list", in_namespace(a.name()));
  // The manifest has these as manual, lonely, away, balanced; the result must come back sorted by
  // name.
  EXPECT_EQ(names_in(list, a.name()), (std::vector<std::string>{"away", "balanced", "lonely", "manual"}));
  EXPECT_EQ(list.at("totalCount"), 4);
  const auto* manual = row_named(list, a.name(), "manual");
  ASSERT_NE(manual, nullptr);
  // Ready addresses add up over subsets: .1 and .2 from the first and .4 from the second make 3.
  // The not-ready .3 counts only towards the total of 4.
  EXPECT_EQ(manual->at("readyEndpoints"), 3);
  EXPECT_EQ(manual->at("totalEndpoints"), 4);
  EXPECT_EQ(text(manual->at("status")), "Active");
  std::vector<std::string> keys;
  for (const auto& kv : manual->as_object()) keys.emplace_back(kv.key());
  // Compares the whole key list in order, so a field that is added, dropped or moved fails here. A
  // service without a selector or external name must not carry those fields at all.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "namespace", "type", "status", "readyEndpoints", "totalEndpoints",
                                            "clusterIP", "clusterIPs", "ports", "sessionAffinity", "age",
                                            "creationTimestamp", "labels", "annotations"}));
  EXPECT_EQ(text(manual->at("type")), "ClusterIP");
  // The manifest gives no protocol and a numeric target port; the row shows the TCP default and
  // the target port as a string, since it may also be a name such as "http".
  EXPECT_EQ(bj::serialize(manual->at("ports")), R"([{"name":"web","protocol":"TCP","port":80,"targetPort":"8080"}])");
  EXPECT_EQ(bj::serialize(manual->at("labels")), R"({"tier":"db"})");
  EXPECT_FALSE(text(manual->at("clusterIP")).empty());
  EXPECT_FALSE(manual->as_object().contains("selector"));
  // Its selector matches no pod, so the Endpoints list can be read but has no address for it.
  EXPECT_EQ(text(row_named(list, a.name(), "lonely")->at("status")), "No Endpoints");
  // An ExternalName service is only a DNS alias and has no endpoints, so their absence must not be
  // held against it.
  EXPECT_EQ(text(row_named(list, a.name(), "away")->at("status")), "Active");
  EXPECT_EQ(text(row_named(list, a.name(), "away")->at("externalName")), "example.com");
  // The test cluster has no load-balancer controller.
  EXPECT_EQ(text(row_named(list, a.name(), "balanced")->at("status")), "Pending");

  // Compared as text to pin the exact shape: an empty list is [] with a count of 0, not null or a
  // missing member.
  EXPECT_EQ(bj::serialize(engine.result("services.list", in_namespace(empty.name()))),
            R"({"items":[],"totalCount":0})");
  EXPECT_EQ(bj::serialize(engine.result("endpoints.list", in_namespace(empty.name()))),
            R"({"items":[],"totalCount":0})");
  // "All" is a namespace name like any other.
  EXPECT_EQ(bj::serialize(engine.result("services.list", in_namespace("All"))), R"({"items":[],"totalCount":0})");

  // Three ways of asking for every namespace: the word "all", an empty name, and no params
  // whatever.
  for (const char* every : {R"({"namespace":"all"})", R"({"namespace":""})", ""}) {
    auto all = engine.result("services.list", every);
    EXPECT_EQ(names_in(all, b.name()), (std::vector<std::string>{"other"})) << every;
    EXPECT_EQ(names_in(all, a.name()).size(), 4u) << every;
    EXPECT_TRUE(sorted(all)) << every;
    // Other tests' services may be in this list, so the total is held against the list's own
    // length and not a fixed number.
    EXPECT_EQ(all.at("totalCount"), all.at("items").as_array().size()) << every;
  }
}

// The restricted user may list services but not endpoints in its namespace.
TEST_F(Networking, AnUnreadableEndpointsListLeavesServiceStatusesAlone) {
  const auto ns = env().restricted_namespace();
  // This namespace belongs to the test environment and outlives the test, so the process id keeps
  // the name from clashing with that of another run.
  const std::string name = "net-it-unseen-" + std::to_string(::getpid());
  apply(ns,
        R"({"apiVersion":"v1","kind":"Service","metadata":{"name":")" + name + R"("},"spec":{"ports":[{"port":80}]}})");
  EngineSession engine(env().kubeconfig_restricted());

  auto list = engine.result("services.list", in_namespace(ns));
  const auto* row = row_named(list, ns, name);
  ASSERT_NE(row, nullptr);
  // The zero counts below mean "not read" here, so they must not turn the status into "No
  // Endpoints", as they do for a service whose endpoints could be listed.
  EXPECT_EQ(text(row->at("status")), "Active");
  EXPECT_EQ(row->at("readyEndpoints"), 0);
  EXPECT_EQ(row->at("totalEndpoints"), 0);

  // Asked for directly, the same missing right is an error and not something to pass over.
  auto failed = engine.error("endpoints.list", in_namespace(ns));
  EXPECT_EQ(text(failed.at("code")), "K8S_FORBIDDEN");
  auto message = text(failed.at("message"));
  // rfind with position 0 can match only at the start, which makes this a prefix test. The
  // capitalised prefix comes from the engine method and the lower-case one from the list call
  // beneath it.
  EXPECT_EQ(message.rfind("Failed to list endpoints: failed to list endpoints: ", 0), 0u) << message;
  EXPECT_NE(message.find("forbidden"), std::string::npos) << message;
  // The namespace is not the test's own, so the service has to be deleted by hand. The command
  // does not wait for the deletion to finish.
  kubectl()("delete service -n " + shell_quote(ns) + " " + shell_quote(name) + " --wait=false");
}

// "two" spreads its addresses over two subsets that repeat a port, "idle" has only a not-ready
// address, and "bare" has no subsets at all.
TEST_F(Networking, EndpointsRowsListAddressesAndPortsOnce) {
  TestNamespace ns(kubectl(), "net-it-ep");
  apply(ns.name(), R"({"apiVersion":"v1","kind":"List","items":[
    {"apiVersion":"v1","kind":"Endpoints","metadata":{"name":"two"},"subsets":[
      {"addresses":[{"ip":"10.8.0.1","nodeName":"lumavane-node-0","targetRef":{"kind":"Pod","name":"p1"}}],
       "notReadyAddresses":[{"ip":"10.8.0.2"}],"ports":[{"name":"web","port":80}]},
      {"addresses":[{"ip":"10.8.0.3"}],"ports":[{"name":"web","port":80,"protocol":"TCP"},{"name":"alt","port":80}]}]},
    {"apiVersion":"v1","kind":"Endpoints","metadata":{"name":"idle"},"subsets":[
      {"notReadyAddresses":[{"ip":"10.8.0.9"}],"ports":[{"port":9}]}]},
    {"apiVersion":"v1","kind":"Endpoints","metadata":{"name":"bare"}}]})");
  EngineSession engine(env().kubeconfig_admin());

  auto list = engine.result("endpoints.list", in_namespace(ns.name()));
  EXPECT_EQ(names_in(list, ns.name()), (std::vector<std::string>{"bare", "idle", "two"}));
  const auto* two = row_named(list, ns.name(), "two");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(text(two->at("status")), "Ready");
  // One ready address from each subset makes 2; the not-ready one is counted apart and not in this
  // figure.
  EXPECT_EQ(two->at("readyCount"), 2);
  EXPECT_EQ(two->at("notReadyCount"), 1);
  // Addresses follow the subsets, with the ready ones of a subset before its not-ready ones. Node
  // and target fields appear only where the manifest gives them.
  EXPECT_EQ(bj::serialize(two->at("addresses")),
            R"([{"ip":"10.8.0.1","nodeName":"lumavane-node-0","targetKind":"Pod","targetName":"p1","ready":true},)"
            R"({"ip":"10.8.0.2","ready":false},{"ip":"10.8.0.3","ready":true}])");
  // "web" 80 appears once although both subsets have it: one leaves the protocol to the default
  // and the other writes TCP, which is the same port. "alt" shares the number but not the name, so
  // it stays.
  EXPECT_EQ(bj::serialize(two->at("ports")),
            R"([{"name":"web","protocol":"TCP","port":80},{"name":"alt","protocol":"TCP","port":80}])");
  EXPECT_EQ(text(row_named(list, ns.name(), "idle")->at("status")), "Not Ready");
  const auto* bare = row_named(list, ns.name(), "bare");
  EXPECT_EQ(text(bare->at("status")), "Empty");
  // A row without subsets still carries both members, as empty arrays.
  EXPECT_EQ(bj::serialize(bare->at("addresses")), "[]");
  EXPECT_EQ(bj::serialize(bare->at("ports")), "[]");

  auto all = engine.result("endpoints.list", R"({"namespace":"all"})");
  EXPECT_EQ(names_in(all, ns.name()).size(), 3u);
  EXPECT_TRUE(sorted(all));
}

TEST_F(Networking, YamlViewsOfTheLiveObjects) {
  TestNamespace ns(kubectl(), "net-it-yaml");
  apply(ns.name(), R"({"apiVersion":"v1","kind":"List","items":[
    {"apiVersion":"v1","kind":"Service","metadata":{"name":"web"},"spec":{"ports":[{"port":80}]}},
    {"apiVersion":"v1","kind":"Endpoints","metadata":{"name":"web"}},
    {"apiVersion":"networking.k8s.io/v1","kind":"NetworkPolicy","metadata":{"name":"deny"},
     "spec":{"podSelector":{}}}]})");
  EngineSession engine(env().kubeconfig_admin());
  // One row per YAML method: the param that names the object, the first lines expected of the
  // YAML, and the start of the error for a missing object. The name "gone" in the failure texts is
  // the one asked for in the loop below.
  const struct {
    const char* method;
    const char* name_key;
    const char* head;
    const char* failure;
  } views[] = {
      {"services.yaml", "serviceName", "apiVersion: v1\nkind: Service\n",
       "Failed to get service YAML: failed to get service gone: "},
      {"endpoints.yaml", "endpointsName", "apiVersion: v1\nkind: Endpoints\n",
       "Failed to get endpoints YAML: failed to get endpoints gone: "},
      {"networkpolicies.yaml", "networkPolicyName", "apiVersion: networking.k8s.io/v1\nkind: NetworkPolicy\n",
       "Failed to get network policy YAML: failed to get network policy gone: "},
  };
  for (const auto& v : views) {
    // Wrapped in std::string because comparing two const char* with == would compare addresses,
    // not text.
    const std::string name = v.method == std::string("networkpolicies.yaml") ? "deny" : "web";
    auto yaml = text(
        engine.result(v.method, R"({"namespace":")" + ns.name() + R"(",")" + v.name_key + R"(":")" + name + R"("})")
            .at("yaml"));
    // The head ends in a newline, so the kind must match as a whole line, and it pins apiVersion
    // and kind as the first two lines.
    EXPECT_EQ(yaml.rfind(v.head, 0), 0u) << v.method << "\n" << yaml;
    EXPECT_NE(yaml.find("name: " + name), std::string::npos) << v.method;
    // Only the server sets a resourceVersion, so its presence shows that the live object was read.
    // The managedFields bookkeeping must have been taken out.
    EXPECT_NE(yaml.find("resourceVersion:"), std::string::npos) << v.method;
    EXPECT_EQ(yaml.find("managedFields"), std::string::npos) << v.method;

    auto missing = engine.error(v.method, R"({"namespace":")" + ns.name() + R"(",")" + v.name_key + R"(":"gone"})");
    EXPECT_EQ(missing.at("code"), "K8S_NOT_FOUND") << v.method;
    auto message = text(missing.at("message"));
    EXPECT_EQ(message.rfind(v.failure, 0), 0u) << message;
    EXPECT_NE(message.find("not found"), std::string::npos) << message;

    // Without params the call is refused as invalid. The code is then JSON-RPC's number for
    // invalid params, while cluster errors carry a string code such as K8S_NOT_FOUND.
    auto absent = engine.error(v.method, "");
    EXPECT_EQ(absent.at("code"), -32602) << v.method;
    EXPECT_EQ(text(absent.at("message")).rfind("Invalid params: ", 0), 0u) << v.method;
  }
}

// "db" combines most forms of peer and port in one policy, "no-egress" has a type but no rules,
// and "open" sits in another namespace to check the filtering.
TEST_F(Networking, NetworkPoliciesReadAsRuleTexts) {
  TestNamespace a(kubectl(), "net-it-np-a");
  TestNamespace b(kubectl(), "net-it-np-b");
  apply(a.name(), R"({"apiVersion":"v1","kind":"List","items":[
    {"apiVersion":"networking.k8s.io/v1","kind":"NetworkPolicy","metadata":{"name":"db"},"spec":{
      "podSelector":{"matchLabels":{"app":"db"},"matchExpressions":[{"key":"env","operator":"In","values":["prod","dev"]}]},
      "ingress":[{"from":[{"podSelector":{"matchLabels":{"app":"api"}},"namespaceSelector":{}},
                          {"ipBlock":{"cidr":"10.0.0.0/8","except":["10.1.0.0/16","10.2.0.0/16"]}}],
                  "ports":[{"port":5432},{"protocol":"UDP","port":8000,"endPort":9000}]},{}],
      "egress":[{"ports":[{"port":"dns","protocol":"UDP"}]}]}},
    {"apiVersion":"networking.k8s.io/v1","kind":"NetworkPolicy","metadata":{"name":"no-egress"},
     "spec":{"podSelector":{},"policyTypes":["Egress"]}}]})");
  apply(b.name(), R"({"apiVersion":"networking.k8s.io/v1","kind":"NetworkPolicy","metadata":{"name":"open"},
     "spec":{"podSelector":{},"ingress":[{}]}})");
  EngineSession engine(env().kubeconfig_admin());

  auto list = engine.result("networkpolicies.list", in_namespace(a.name()));
  EXPECT_EQ(names_in(list, a.name()), (std::vector<std::string>{"db", "no-egress"}));
  const auto* db = row_named(list, a.name(), "db");
  ASSERT_NE(db, nullptr);
  // The manifest names no policy types; having an egress rule is what adds Egress to the default
  // Ingress.
  EXPECT_EQ(text(db->at("status")), "Ingress + Egress");
  // Requirements are in key order and the values are sorted, though the manifest lists prod before
  // dev.
  EXPECT_EQ(text(db->at("podSelector")), "app=db,env in (dev,prod)");
  // The empty rule {} counts as the second one; it allows everything and is not the same as having
  // no rule.
  EXPECT_EQ(db->at("ingressRules"), 2);
  EXPECT_EQ(db->at("egressRules"), 1);
  // Commas join the parts of one peer and " | " separates the two peers. The port without a
  // protocol reads as TCP, the one with an endPort as a range, and {} becomes the "all sources"
  // text.
  EXPECT_EQ(bj::serialize(db->at("ingress")),
            R"(["From pod: app=api, ns: all namespaces | ipBlock: 10.0.0.0/8 except 10.1.0.0/16, 10.2.0.0/16 )"
            R"(on 5432/TCP, 8000-9000/UDP","From all sources on all ports"])");
  EXPECT_EQ(bj::serialize(db->at("egress")), R"(["To all destinations on dns/UDP"])");
  EXPECT_EQ(text(db->at("ingressDetails").at(0).at("direction")), "Ingress");
  const auto* deny = row_named(list, a.name(), "no-egress");
  // A type that is named outright is kept as it is, with no Ingress added.
  EXPECT_EQ(bj::serialize(deny->at("policyTypes")), R"(["Egress"])");
  EXPECT_EQ(deny->at("egressRules"), 0);
  // The policy has a type but no rules, which blocks all egress; the row shows this as a count of
  // 0 and an empty array.
  EXPECT_EQ(bj::serialize(deny->at("egress")), "[]");
  EXPECT_EQ(text(deny->at("podSelector")), "all pods");

  auto all = engine.result("networkpolicies.list", R"({"namespace":"all"})");
  EXPECT_EQ(names_in(all, a.name()).size(), 2u);
  EXPECT_EQ(names_in(all, b.name()), (std::vector<std::string>{"open"}));
  EXPECT_TRUE(sorted(all));
}

// Puts a known number of objects into a fresh namespace, so that the namespaced counts can be
// compared exactly.
TEST_F(Networking, CountsTakeTheServersRemainingItemCount) {
  TestNamespace ns(kubectl(), "net-it-counts");
  std::string items;
  for (int i = 0; i < 30; ++i) {
    if (i) items += ",";
    items += R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"s)" + std::to_string(i) +
             R"("},"spec":{"ports":[{"port":80}]}})";
  }
  for (int i = 0; i < 3; ++i) {
    // The services already fill the list, so each of these starts with a comma instead of testing
    // for the first item.
    items += R"(,{"apiVersion":"networking.k8s.io/v1","kind":"NetworkPolicy","metadata":{"name":"p)" +
             std::to_string(i) + R"("},"spec":{"podSelector":{}}})";
  }
  items += R"(,{"apiVersion":"v1","kind":"Secret","metadata":{"name":"k"},"data":{"a":"Yg=="}})";
  apply(ns.name(), R"({"apiVersion":"v1","kind":"List","items":[)" + items + "]}");
  // The server's own count of what one item leaves out.
  auto page = kubectl()("get --raw '/api/v1/namespaces/" + ns.name() + "/services?limit=1'");
  // 30 services less the one returned leaves 29. Checking this first shows that the server does
  // report the figure, so a wrong count below lies with the engine.
  ASSERT_NE(page.out.find(R"("remainingItemCount":29)"), std::string::npos) << page.out;

  EngineSession engine(env().kubeconfig_admin());
  auto counts = engine.result("networking.counts", in_namespace(ns.name()));
  EXPECT_EQ(counts.at("services"), 30);
  EXPECT_EQ(counts.at("networkPolicies"), 3);
  // Exactly one, the Secret made above, so this also expects the cluster to put no Secret of its
  // own into a new namespace.
  EXPECT_EQ(counts.at("secrets"), 1);
  EXPECT_EQ(counts.at("ingresses"), 0);
  EXPECT_EQ(counts.at("roles"), 0);
  // Nothing of the Gateway API or of Cilium is installed.
  EXPECT_EQ(counts.at("gatewayResources"), 0);
  EXPECT_EQ(counts.at("ciliumPolicies"), 0);
  EXPECT_EQ(counts.at("ciliumEndpoints"), 0);
  EXPECT_EQ(counts.at("activePortForwards"), 0);
  // Cluster-scoped kinds are counted whatever the namespace.
  EXPECT_GT(counts.at("clusterRoles").as_int64(), 10);
  EXPECT_GT(counts.at("clusterRoleBindings").as_int64(), 0);
  // The 14 built-in kinds tabled in the identity test below, the Gateway API figure, two for
  // Cilium and the port forwards make 18. An "unread" member would make it 19, so this also shows
  // that the admin was refused nothing.
  EXPECT_EQ(counts.as_object().size(), 18u);

  // Tests beside this one make and delete objects of every namespace and of
  // the cluster's own kinds: the whole figures are held against the server
  // in the serial test of counts.
  auto every = engine.result("networking.counts", R"({"namespace":"all"})");
  EXPECT_GE(every.at("services").as_int64(), 31);  // with "kubernetes" in default
  EXPECT_GE(every.at("serviceAccounts").as_int64(), counts.at("serviceAccounts").as_int64());

  // A context that is not in the kubeconfig fails the whole call, unlike a kind that may not be
  // listed, which only leaves its own count out.
  auto unknown = engine.error("networking.counts", R"({"contextName":"no-such-context"})");
  EXPECT_EQ(text(unknown.at("code")), "K8S_CONNECTION_FAILED");
  EXPECT_EQ(text(unknown.at("message")).rfind("Failed to count networking resources: ", 0), 0u);
}

// The items of `resource` as the admin lists them (its warnings, such as
// the one of a deprecated kind, left out); -1 when the list fails.
std::int64_t listed(const std::string& ns, const std::string& resource) {
  auto r = test_cluster::patiently("kubectl --kubeconfig " + shell_quote(env().kubeconfig_admin()) + " get -n " +
                                   shell_quote(ns) + " " + resource + " -o json");
  boost::system::error_code ec;
  auto list = bj::parse(r.out, ec);
  // The condition groups as (status or ec), and the items are looked at only when both are good,
  // so output that is not JSON gives -1 instead of an exception.
  return r.status != 0 || ec ? -1 : static_cast<std::int64_t>(list.at("items").as_array().size());
}

// The words of the server's refusal as kubectl shows them, without its prefix.
std::string refusal_words(const Run& r) {
  const std::string prefix = "Error from server (Forbidden): ";
  const auto at = r.out.find(prefix);
  // Without the prefix the whole output is returned, so the failing comparison shows what kubectl
  // did say.
  if (at == std::string::npos) return r.out;
  auto words = r.out.substr(at + prefix.size());
  while (!words.empty() && words.back() == '\n') words.pop_back();
  return words;
}

// Each count as each identity, against the server: a kind the identity may
// list is counted as the server lists it; one it may not is absent and named
// unread with the server's own refusal.
TEST_F(Networking, CountsLeaveOutWhatTheUserMayNotList) {
  TestNamespace ns(kubectl(), "net-it-counts-view");
  apply(ns.name(), R"({"apiVersion":"v1","kind":"List","items":[
    {"apiVersion":"v1","kind":"Service","metadata":{"name":"s"},"spec":{"ports":[{"port":80}]}},
    {"apiVersion":"v1","kind":"Secret","metadata":{"name":"k"}},
    {"apiVersion":"networking.k8s.io/v1","kind":"NetworkPolicy","metadata":{"name":"p"},"spec":{"podSelector":{}}}]})");
  // The first two identities look at the namespace made above; the restricted one is asked about
  // the environment's own namespace for it.
  const struct {
    const char* who;
    std::string kubeconfig;
    std::string ns;
  } identities[] = {
      {"token user (view)", env().kubeconfig_token(), ns.name()},
      {"view service account", env().kubeconfig_view(), ns.name()},
      {"restricted user", env().kubeconfig_restricted(), env().restricted_namespace()},
  };
  // Ties each count's field name to the resource kubectl lists. Group-qualified names keep kubectl
  // from picking a resource of the same plural in another group. The flag marks kinds that have no
  // namespace.
  const struct {
    const char* name;
    const char* resource;
    bool cluster_scoped;
  } kinds[] = {
      {"services", "services", false},
      {"endpoints", "endpoints", false},
      {"ingresses", "ingresses.networking.k8s.io", false},
      {"networkPolicies", "networkpolicies.networking.k8s.io", false},
      {"configMaps", "configmaps", false},
      {"secrets", "secrets", false},
      {"persistentVolumes", "persistentvolumes", true},
      {"storageClasses", "storageclasses.storage.k8s.io", true},
      {"serviceAccounts", "serviceaccounts", false},
      {"roles", "roles.rbac.authorization.k8s.io", false},
      {"clusterRoles", "clusterroles.rbac.authorization.k8s.io", true},
      {"roleBindings", "rolebindings.rbac.authorization.k8s.io", false},
      {"clusterRoleBindings", "clusterrolebindings.rbac.authorization.k8s.io", true},
      {"crds", "customresourcedefinitions.apiextensions.k8s.io", true},
  };
  int refused = 0;
  for (const auto& id : identities) {
    SCOPED_TRACE(id.who);
    // Runs as the identity under test, whereas listed() reads as the admin; the engine's count is
    // thus held against the full list.
    const Kubectl as(id.kubeconfig);
    std::map<std::string, std::int64_t> before;
    // Read before the engine counts; the second reading is taken afterwards, so the two enclose
    // the engine's figure in time.
    for (const auto& k : kinds) before[k.name] = listed(id.ns, k.resource);
    bj::value counts;
    {
      // The inner block ends this engine session as soon as the counts are in, before the kubectl
      // calls below.
      EngineSession engine(id.kubeconfig);
      counts = engine.result("networking.counts", in_namespace(id.ns));
    }
    ASSERT_TRUE(counts.is_object());
    std::map<std::string, bj::object> unread;
    // The member may be missing when nothing was refused, and the map then stays empty.
    if (const auto* parts = counts.as_object().if_contains("unread")) {
      for (const auto& part : parts->as_array()) unread[text(part.at("name"))] = part.as_object();
    }
    for (const auto& k : kinds) {
      SCOPED_TRACE(k.name);
      const std::string where = k.cluster_scoped ? "" : " -n " + shell_quote(id.ns);
      // kubectl's can-i exits with 0 for yes and non-zero for no. Asking the server keeps the test
      // free of a fixed table of rights for each identity.
      const bool may = as(std::string("auth can-i list ") + k.resource + where).status == 0;
      const auto* count = counts.as_object().if_contains(k.name);
      if (may) {
        ASSERT_NE(count, nullptr) << bj::serialize(counts);
        EXPECT_FALSE(unread.contains(k.name));
        // Another test may add cluster-wide objects meanwhile: the count is
        // one the server held between the two reads around it.
        const auto after = listed(id.ns, k.resource);
        // The lower and upper bounds are taken with min and max because objects may be deleted as
        // well as added: readings of 72 and then 70 accept 70 to 72.
        EXPECT_GE(count->as_int64(), std::min(before[k.name], after));
        EXPECT_LE(count->as_int64(), std::max(before[k.name], after));
      } else {
        ++refused;
        // A refused count must be absent, not 0, since 0 would claim that the cluster has no such
        // objects.
        EXPECT_EQ(count, nullptr) << bj::serialize(counts);
        ASSERT_TRUE(unread.contains(k.name)) << bj::serialize(counts);
        EXPECT_EQ(unread[k.name].at("code"), "K8S_FORBIDDEN");
        // Repeats the request with kubectl as the same identity, so the expected words come from
        // the server and are not written into the test.
        EXPECT_EQ(text(unread[k.name].at("message")), refusal_words(as("get " + std::string(k.resource) + where)));
      }
    }
    // Gateway API and Cilium kinds are not installed; an identity may still
    // not ask for them, and then they are unread.
    for (const char* name : {"gatewayResources", "ciliumPolicies", "ciliumEndpoints"}) {
      const auto* count = counts.as_object().if_contains(name);
      // Exactly one of the two must hold: either there is a count or the kind is named unread.
      // Both at once, or neither, makes the two sides equal and fails.
      EXPECT_NE(count == nullptr, !unread.contains(name)) << name << ": " << bj::serialize(counts);
      if (count) {
        EXPECT_EQ(*count, 0) << name;
      } else {
        EXPECT_EQ(unread[name].at("code"), "K8S_FORBIDDEN") << name;
      }
    }
  }
  // Each identity may not list something here: the test looked at refusals.
  EXPECT_GE(refused, 3);
}

}  // namespace
}  // namespace lumavane::networking_it
