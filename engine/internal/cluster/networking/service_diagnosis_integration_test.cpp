// "networking.diagnoseService" through the real engine against the local
// test cluster: a Service whose only endpoint is a backend in a network
// namespace of the test's own (reached through the API server's service
// proxy), a Service without endpoints (the API server's own 503 is a
// failure), a user without services/proxy, and the call's own failures.

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/admin_cluster_test.hpp"
#include "testing/engine_session.hpp"
#include "testing/netns_backend.hpp"

namespace lumavane::networking_it {
namespace {

using namespace workloads_it;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// A value of another type becomes "", so a wrong type fails the comparison with a readable message
// where as_string() would throw.
std::string text(const bj::value& v) { return v.is_string() ? std::string(v.as_string()) : std::string(); }

// The check of `id` in a diagnosis result.
bj::object check(const bj::value& result, const std::string& id) {
  for (const auto& c : result.at("checks").as_array()) {
    if (text(c.at("id")) == id) return c.as_object();
  }
  // The failure stays recorded even when this runs inside a polling loop that succeeds later. The
  // caller gets an empty object, on which at() throws.
  ADD_FAILURE() << "no check " << id << " in " << bj::serialize(result);
  return {};
}

// A check without details gives an empty vector, so at(0) on it throws instead of reading past the
// end.
std::vector<std::string> details(const bj::object& check) {
  std::vector<std::string> out;
  if (const auto* d = check.if_contains("details")) {
    for (const auto& line : d->as_array()) out.push_back(text(line));
  }
  return out;
}

// Nothing is escaped, so the arguments must be free of quotes and backslashes. `extra` brings its
// own leading comma, as in ,"probePort":"8081".
std::string diagnose_params(const std::string& ns, const std::string& name, const std::string& extra = "") {
  return R"({"namespace":")" + ns + R"(","serviceName":")" + name + "\"" + extra + "}";
}

class ServiceDiagnosis : public AdminClusterTest {};

// A Service without selector whose Endpoints and EndpointSlice name a Pod
// (on a node of the test's own that nothing runs) holding the backend's
// address: the proxy takes only addresses of Pods it can find.
TEST_F(ServiceDiagnosis, ReachesABackendThroughTheServiceProxy) {
  if (::geteuid() != 0) GTEST_SKIP() << "a network namespace for the backend needs root";
  NetnsBackend backend;
  ASSERT_EQ(backend.error(), "") << "the network namespace could not be made";
  TestNamespace ns(kubectl(), "diag-it-proxy");
  // A Node belongs to no namespace, so removing the test namespace would leave it behind. The
  // process id keeps runs side by side from sharing one.
  const std::string node = "diag-it-node-" + std::to_string(::getpid());
  // Set up before the Node is applied, so that an ASSERT returning early still cleans up;
  // --ignore-not-found covers an exit before the Node exists.
  struct NodeGuard {
    Kubectl& k;
    std::string name;
    ~NodeGuard() { k("delete node " + name + " --wait=false --ignore-not-found"); }
  } node_guard{kubectl(), node};
  const auto& ip = backend.ip();
  apply("", R"({"apiVersion":"v1","kind":"Node","metadata":{"name":")" + node + R"("}})");
  // A set nodeName bypasses the scheduler. The toleration without a key matches every taint, so
  // the Pod is not evicted when the Node is tainted for having no kubelet.
  apply(ns.name(),
        R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"backend"},"spec":{"nodeName":")" + node +
            R"(","tolerations":[{"operator":"Exists"}],"containers":[{"name":"c","image":"backend:test"}]}})");
  // No kubelet reports for this Pod, so the test writes the phase, address and readiness itself.
  // They go through the status subresource because an ordinary patch of a Pod ignores its status.
  auto patched = kubectl()("-n " + ns.name() + " patch pod backend --subresource=status --type=merge -p " +
                           shell_quote(R"({"status":{"phase":"Running","podIP":")" + ip + R"(","podIPs":[{"ip":")" +
                                       ip + R"("}],"conditions":[{"type":"Ready","status":"True"}]}})"));
  ASSERT_EQ(patched.status, 0) << patched.out;
  // Shared by the Endpoints and the EndpointSlice, so that both name the same Pod.
  const std::string target = R"("targetRef":{"kind":"Pod","name":"backend","namespace":")" + ns.name() + R"("})";
  // Without a selector the endpoints controller leaves the Endpoints written below as they are.
  // Port 80 leads to 8080, where the backend is registered.
  apply(ns.name(), R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"backend"},)"
                   R"("spec":{"ports":[{"name":"http","port":80,"targetPort":8080}]}})");
  apply(ns.name(), R"({"apiVersion":"v1","kind":"Endpoints","metadata":{"name":"backend"},"subsets":[{"addresses":[)"
                   R"({"ip":")" +
                       ip + R"(",)" + target + R"(}],"ports":[{"name":"http","port":8080}]}]})");
  // The service-name label is what ties a slice to its Service; the slice's own name plays no part
  // in that.
  apply(ns.name(),
        R"({"apiVersion":"discovery.k8s.io/v1","kind":"EndpointSlice","metadata":{"name":"backend-own",)"
        R"("labels":{"kubernetes.io/service-name":"backend"}},"addressType":"IPv4","endpoints":[{"addresses":[")" +
            ip + R"("],"conditions":{"ready":true},)" + target +
            R"(}],"ports":[{"name":"http","port":8080,"protocol":"TCP"}]})");

  EngineSession engine(env().kubeconfig_admin());
  // Declared outside the loop so that the last answer can be printed on a timeout and examined
  // afterwards.
  bj::value result;
  // The API server sees the new endpoints a moment after they are stored.
  ASSERT_TRUE(eventually([&] {
    // The outer blanks of " /a b " must be trimmed and the inner one kept; the address and the
    // request line below show both.
    result =
        engine.result("networking.diagnoseService", diagnose_params(ns.name(), "backend", R"(,"probePath":" /a b ")"));
    return result.is_object() && text(check(result, "http").at("status")) == "pass";
  })) << bj::serialize(result);

  EXPECT_EQ(text(result.at("service").at("name")), "backend");
  // The summary is made from the Service before the Endpoints are read, so the count is 0 although
  // the endpoints check finds one ready address.
  EXPECT_EQ(result.at("service").at("readyEndpoints"), 0);
  EXPECT_EQ(text(result.at("dnsName")), "backend." + ns.name() + ".svc.cluster.local");
  std::vector<std::string> ids;
  for (const auto& c : result.at("checks").as_array()) ids.push_back(text(c.at("id")));
  EXPECT_EQ(ids, (std::vector<std::string>{"selector", "endpoints", "ports", "networkpolicy", "dns", "http"}));
  EXPECT_EQ(text(check(result, "selector").at("status")), "warning");
  EXPECT_EQ(text(check(result, "endpoints").at("message")), "1 ready address(es), 0 not ready");
  EXPECT_EQ(details(check(result, "endpoints")), std::vector<std::string>{ip + " ready"});
  EXPECT_EQ(details(check(result, "ports")), std::vector<std::string>{"http: service 80 -> target 8080 matched"});
  // The backend Pod exists, but pods are gathered through the selector alone. Without one the list
  // is empty and no policy is evaluated.
  EXPECT_EQ(text(check(result, "networkpolicy").at("status")), "skipped");
  // Reached after both names, kube-dns and coredns, could not be read.
  EXPECT_EQ(text(check(result, "dns").at("message")), "CoreDNS Service was not found in kube-system.");
  auto http = check(result, "http");
  EXPECT_EQ(text(http.at("message")), "HTTP probe reached the service with status 200 and 8 response bytes.");
  // No probePort was given, so the port is the default taken from the Service, here its name
  // "http" and not the number 80. The blank appears as typed.
  EXPECT_EQ(details(http), std::vector<std::string>{"http://backend:http/a b"});
  EXPECT_EQ(text(result.at("summary")), "Degraded");
  const auto seen = backend.requests();
  ASSERT_FALSE(seen.empty());
  // What the backend itself received: the proxy part of the path is gone and the blank has become
  // %20. The last entry is used because earlier polls may have left requests too.
  EXPECT_EQ(seen.back(), "GET /a%20b HTTP/1.1");

  // The default path reaches the service, not the API server's own redirect
  // of a proxy path without its last slash.
  result = engine.result("networking.diagnoseService", diagnose_params(ns.name(), "backend"));
  http = check(result, "http");
  EXPECT_EQ(text(http.at("message")), "HTTP probe reached the service with status 200 and 8 response bytes.");
  EXPECT_EQ(backend.requests().back(), "GET / HTTP/1.1");

  // A path that climbs out of the proxy is refused before any request.
  const auto before = backend.requests().size();
  result = engine.result("networking.diagnoseService",
                         diagnose_params(ns.name(), "backend", R"(,"probePath":"/../../../../api/v1/secrets")"));
  http = check(result, "http");
  EXPECT_EQ(text(http.at("status")), "fail");
  EXPECT_EQ(text(http.at("message")), "HTTP probe failed.");
  // A refused path still yields the usual pair, the address and then the error, here one that
  // quotes the ".." segment.
  ASSERT_EQ(details(http).size(), 2u);
  EXPECT_NE(details(http)[1].find("\"..\""), std::string::npos) << details(http)[1];
  // service_proxy_path fails before anything is sent, so the backend's count must not move.
  EXPECT_EQ(backend.requests().size(), before);

  // A port the Service lacks: the API server answers for itself.
  result = engine.result("networking.diagnoseService",
                         diagnose_params(ns.name(), "backend", R"(,"probePort":"8081","probeScheme":" HTTP ")"));
  http = check(result, "http");
  EXPECT_EQ(text(http.at("status")), "fail");
  // " HTTP " was trimmed and lowered to "http", and the missing path became "/".
  EXPECT_EQ(details(http).at(0), "http://backend:8081/");
  EXPECT_NE(details(http).at(1).find("8081"), std::string::npos) << details(http).at(1);
  // The same Service was "Degraded" while the probe passed; the failed http check is what turns
  // the verdict.
  EXPECT_EQ(text(result.at("summary")), "Failing");

  result =
      engine.result("networking.diagnoseService", diagnose_params(ns.name(), "backend", R"(,"probeScheme":"ftp")"));
  // The scheme is settled before port and path are looked at, so no request goes out.
  EXPECT_EQ(text(check(result, "http").at("message")), "Probe scheme must be http or https.");
}

TEST_F(ServiceDiagnosis, NoEndpointsIsAFailureNotAPass) {
  TestNamespace ns(kubectl(), "diag-it-empty");
  apply(ns.name(), R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"empty"},)"
                   R"("spec":{"selector":{"app":"nothing"},"ports":[{"port":80}]}})");
  // The endpoints controller writes the empty Endpoints object.
  // (Read by status: kubectl warns of the Endpoints kind on the same output.)
  ASSERT_TRUE(eventually([&] { return kubectl()("-n " + ns.name() + " get endpoints empty").status == 0; }));
  EngineSession engine(env().kubeconfig_admin());
  auto result = engine.result("networking.diagnoseService", diagnose_params(ns.name(), "empty"));
  // A selector that matches nothing is told apart from a missing one, which the test above sees as
  // a warning.
  EXPECT_EQ(text(check(result, "selector").at("message")), "Service selector does not match any pods.");
  EXPECT_EQ(text(check(result, "endpoints").at("message")), "No endpoint addresses are registered.");
  // The Endpoints object was read but is empty. Had the read failed, the ports check would be
  // skipped, as for the restricted user below.
  EXPECT_EQ(text(check(result, "ports").at("message")), "Endpoints register no ports for this Service.");
  EXPECT_EQ(text(check(result, "networkpolicy").at("status")), "skipped");
  auto http = check(result, "http");
  EXPECT_EQ(text(http.at("status")), "fail");
  EXPECT_EQ(text(http.at("message")), "HTTP probe failed.");
  EXPECT_EQ(details(http).at(0), "http://empty:80/");
  // The API server's own words, taken from the body of its error answer and kept as the second
  // detail.
  EXPECT_NE(details(http).at(1).find("no endpoints available for service"), std::string::npos) << details(http).at(1);
  EXPECT_EQ(text(result.at("summary")), "Failing");
}

TEST_F(ServiceDiagnosis, SelectedPodsAndADenyingPolicy) {
  TestNamespace ns(kubectl(), "diag-it-policy");
  apply(ns.name(),
        R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","labels":{"app":"web"}},)"
        R"("spec":{"containers":[{"name":"c","image":"web:1","ports":[{"name":"http","containerPort":8080}]}]}})");
  // targetPort is a name here, so it can be matched only through the container port "http" that
  // the Pod above declares.
  apply(ns.name(), R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"web"},)"
                   R"("spec":{"selector":{"app":"web"},"ports":[{"name":"web","port":80,"targetPort":"http"}]}})");
  // A policy without policyTypes and without rules applies to ingress and allows none, so for the
  // pods it selects it denies all incoming traffic.
  apply(ns.name(), R"({"apiVersion":"networking.k8s.io/v1","kind":"NetworkPolicy","metadata":{"name":"deny"},)"
                   R"("spec":{"podSelector":{"matchLabels":{"app":"web"}}}})");
  EngineSession engine(env().kubeconfig_admin());
  bj::value result;
  // The Pod has to become ready and the controller has to register its address first; both happen
  // some time after the apply.
  ASSERT_TRUE(eventually([&] {
    // No probe: the pod's address is a name only, which nothing may dial.
    result = engine.result("networking.diagnoseService", diagnose_params(ns.name(), "web", R"(,"probeScheme":"ftp")"));
    return text(check(result, "endpoints").at("status")) == "pass";
  })) << bj::serialize(result);
  auto selector = check(result, "selector");
  EXPECT_EQ(text(selector.at("message")), "1 selected pod(s), 1 ready");
  EXPECT_EQ(details(selector), std::vector<std::string>{ns.name() + "/web-0 ready=true phase=Running"});
  // The target is shown as the Service writes it, "http", and not as the container's 8080.
  EXPECT_EQ(details(check(result, "ports")), std::vector<std::string>{"web: service 80 -> target http matched"});
  auto policy = check(result, "networkpolicy");
  EXPECT_EQ(text(policy.at("status")), "warning");
  EXPECT_EQ(text(policy.at("message")), "1 policy rule set(s) deny traffic for the selected pods.");
  EXPECT_EQ(details(policy), std::vector<std::string>{"deny: denies all ingress"});
  // The policy's warning gives "Degraded"; the refused "ftp" scheme does not push the verdict to
  // "Failing".
  EXPECT_EQ(text(result.at("summary")), "Degraded");
}

// Uses the environment's restricted namespace instead of one of its own, so the Service gets a
// name with the process id and its own guard for the clean-up.
TEST_F(ServiceDiagnosis, AUserWithoutServicesProxyHasTheProbeSkipped) {
  const auto ns = env().restricted_namespace();
  const std::string name = "diag-it-" + std::to_string(::getpid());
  apply(ns, R"({"apiVersion":"v1","kind":"Service","metadata":{"name":")" + name + R"("},"spec":{"selector":{"app":")" +
                name + R"("},"ports":[{"port":80}]}})");
  struct Guard {
    Kubectl& k;
    std::string ns, name;
    ~Guard() { k("-n " + ns + " delete service " + name + " --wait=false --ignore-not-found"); }
  } guard{kubectl(), ns, name};

  EngineSession engine(env().kubeconfig_restricted());
  auto result = engine.result("networking.diagnoseService", diagnose_params(ns, name));
  auto http = check(result, "http");
  // A refusal for lack of permission says nothing about the Service, so it counts as skipped, with
  // the API server's "forbidden" kept in the details.
  EXPECT_EQ(text(http.at("status")), "skipped");
  EXPECT_EQ(text(http.at("message")), "HTTP probe requires services/proxy permission.");
  EXPECT_NE(details(http).at(1).find("forbidden"), std::string::npos) << details(http).at(1);
  // Endpoints are not the user's to read; the other checks still run.
  auto endpoints = check(result, "endpoints");
  EXPECT_EQ(text(endpoints.at("message")), "Could not read Endpoints for this Service.");
  EXPECT_NE(details(endpoints).at(0).find("forbidden"), std::string::npos);
  // Follows from the unread Endpoints: the port check has nothing to compare with.
  EXPECT_EQ(text(check(result, "ports").at("status")), "skipped");
  EXPECT_EQ(text(check(result, "selector").at("message")), "Service selector does not match any pods.");
  // A missing DNS Service and one the user may not read end in the same record, so this holds
  // either way.
  EXPECT_EQ(text(check(result, "dns").at("status")), "skipped");
  // http, ports and dns are skipped, and networkpolicy has no pods to look at, so the verdict
  // rests on selector and endpoints.
  EXPECT_EQ(text(result.at("summary")), "Failing");
}

TEST_F(ServiceDiagnosis, TheCallsOwnFailures) {
  EngineSession engine(env().kubeconfig_admin());
  // The first three are turned down by the parameter checks with the JSON-RPC code for invalid
  // params. The last one passes them and reaches the cluster, so it carries a Kubernetes code and
  // a message in layers: the call's prefix, the wrap around the failed read, and the API server's
  // text.
  const struct {
    std::string params;
    std::string message;
    std::string code;
  } cases[] = {
      {diagnose_params("all", "x"), "namespace is required", "-32602"},
      {diagnose_params(" ", "x"),
       "namespace \" \" is not a DNS-1123 label (lower-case letters, digits and '-', at most 63)", "-32602"},
      {diagnose_params("default", "  "),
       "serviceName \"  \" is not a DNS-1035 label (a lower-case letter, then lower-case letters, digits and '-', at "
       "most 63)",
       "-32602"},
      {diagnose_params("default", "diag-it-nope"),
       R"(Failed to diagnose service: failed to get service diag-it-nope: services "diag-it-nope" not found)",
       "K8S_NOT_FOUND"},
  };
  for (const auto& tc : cases) {
    auto e = engine.error("networking.diagnoseService", tc.params);
    // Codes come as numbers or as strings. Serializing the number gives "-32602", so one string
    // field in the table serves both.
    EXPECT_EQ(e.at("code").is_string() ? text(e.at("code")) : bj::serialize(e.at("code")), tc.code) << tc.params;
    EXPECT_EQ(text(e.at("message")), tc.message) << tc.params;
  }
  // A number where a string belongs fails while the parameters are decoded; the test pins the code
  // and leaves the wording open.
  auto e = engine.error("networking.diagnoseService", R"({"namespace":7})");
  EXPECT_EQ(e.at("code"), -32602);
}

}  // namespace
}  // namespace lumavane::networking_it
