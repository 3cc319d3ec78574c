// The service diagnosis rules on small objects: each check's outcome, texts
// and detail lines, how a probe's answer is read (the API server's own
// Status is no answer of the service), the proxy path, and the verdict.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "cluster/networking/service_checks.hpp"
#include "cluster/networking/service_probe.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::cluster::networking {
namespace {

using Strings = std::vector<std::string>;

// parse throws on malformed text, so a mistake in a fixture ends the test instead of giving a null
// value that the checks would quietly accept.
bj::value json_of(const std::string& text) { return boost::json::parse(text); }

// The arguments are spliced into the text unescaped. `labels` and `containers` must be complete
// JSON values, while `name`, `phase` and `ready` must hold no quotes or backslashes. The pod gets
// a single condition, "Ready", so `phase` and `ready` together decide pod_ready.
bj::value pod_json(const std::string& name, const std::string& phase, const std::string& ready,
                   const std::string& labels = "{}", const std::string& containers = "[]") {
  return json_of(R"({"metadata":{"namespace":"ns","name":")" + name + R"(","labels":)" + labels +
                 R"(},"spec":{"containers":)" + containers + R"(},"status":{"phase":")" + phase +
                 R"(","conditions":[{"type":"Ready","status":")" + ready + R"("}]}})");
}

// Samples rows at both ends and in the middle of the table, indexes 0, 6, 15 and 17. A row
// inserted or dropped without the matching change in CheckRecord shifts the later ones and shows
// up here as the wrong text.
TEST(ServiceCheckRecords, HoldTheirIdsLabelsAndTexts) {
  auto c = check_record(CheckRecord::no_selector);
  EXPECT_EQ(c.id, "selector");
  EXPECT_EQ(c.label, "Pod selector");
  EXPECT_EQ(c.status, "warning");
  EXPECT_EQ(c.message, "Service has no selector, so Endpoints must be managed manually.");
  c = check_record(CheckRecord::dns_unreachable);
  EXPECT_EQ(c.label, "DNS");
  EXPECT_EQ(c.message, "Cluster DNS is not reachable from this host; DNS was not verified.");
  c = check_record(CheckRecord::ports_mapped);
  EXPECT_EQ(c.id, "ports");
  EXPECT_EQ(c.label, "Target ports");
  EXPECT_EQ(c.status, "pass");
  c = check_record(CheckRecord::external_name);
  EXPECT_EQ(c.label, "HTTP probe");
  EXPECT_EQ(c.message, "HTTP proxy probes are not available for ExternalName services.");
}

// Pods b and c each miss one half of the readiness rule: b has the condition but is Pending, c is
// Running but its condition is "False". Only a is ready, which gives the count of 1 out of 3.
TEST(SelectorCheck, CountsReadyPodsAndListsEach) {
  std::vector<bj::value> objects = {pod_json("a", "Running", "True"), pod_json("b", "Pending", "True"),
                                    pod_json("c", "Running", "False")};
  std::vector<SelectedPod> pods;
  // Each SelectedPod points into `objects`, so that vector is filled beforehand and not changed
  // afterwards; growing it could move the pods and leave the pointers dangling.
  for (const auto& o : objects) pods.push_back(selected_pod(o));
  auto c = selector_check(pods);
  EXPECT_EQ(c.status, "pass");
  EXPECT_EQ(c.message, "3 selected pod(s), 1 ready");
  EXPECT_EQ(c.details, (Strings{"ns/a ready=true phase=Running", "ns/b ready=false phase=Pending",
                                "ns/c ready=false phase=Running"}));

  // Removing pod a leaves two pods with none ready, which separates the warning from the failure
  // for an empty selection tested next.
  pods.erase(pods.begin());
  c = selector_check(pods);
  EXPECT_EQ(c.status, "warning");
  EXPECT_EQ(c.message, "Selected pods exist but none are Ready.");

  c = selector_check({});
  EXPECT_EQ(c.status, "fail");
  EXPECT_EQ(c.message, "Service selector does not match any pods.");
  EXPECT_TRUE(c.details.empty());
}

TEST(EndpointsCheck, ReadyNotReadyAndNone) {
  const struct {
    const char* endpoints;
    const char* status;
    const char* message;
    Strings details;
  } cases[] = {
      {R"({"subsets":[{"addresses":[{"ip":"10.0.0.1"}],"notReadyAddresses":[{"ip":"10.0.0.2"}]},)"
       R"({"addresses":[{"ip":"10.0.0.3"}]}]})",
       "pass", "2 ready address(es), 1 not ready", Strings{"10.0.0.1 ready", "10.0.0.2 not ready", "10.0.0.3 ready"}},
      {R"({"subsets":[{"notReadyAddresses":[{"ip":"10.0.0.2"}]}]})", "fail",
       "No ready endpoints; 1 address(es) are not ready.", Strings{"10.0.0.2 not ready"}},
      {R"({"metadata":{"name":"x"}})", "fail", "No endpoint addresses are registered.", Strings{}},
  };
  for (const auto& tc : cases) {
    // The parsed object is a temporary that lives until the call is done; that is enough because
    // the returned check holds strings of its own and no pointer into it.
    auto c = endpoints_check(json_of(tc.endpoints));
    EXPECT_EQ(c.id, "endpoints");
    EXPECT_EQ(c.status, tc.status) << tc.endpoints;
    EXPECT_EQ(c.message, tc.message) << tc.endpoints;
    EXPECT_EQ(c.details, tc.details) << tc.endpoints;
  }
  EXPECT_TRUE(endpointAddressDetails(nullptr).empty());
}

// Walks the early returns in the order the function tests them, each call getting one step further
// than the last.
TEST(PortMapping, SkippedOrFailedBeforeComparing) {
  const auto service = json_of(R"({"spec":{"ports":[{"port":80}]}})");
  const auto no_ports = json_of(R"({"spec":{}})");
  const auto no_endpoint_ports = json_of(R"({"subsets":[{"addresses":[{"ip":"10.0.0.1"}]}]})");
  // With endpointsRead false the null pointer must not matter, and the outcome is "skipped"
  // although the Service does declare a port.
  auto c = checkServicePortMapping(service, nullptr, {}, false);
  EXPECT_EQ(c.status, "skipped");
  EXPECT_EQ(c.message, "Endpoints are unavailable, so target ports cannot be compared.");
  // These endpoints have no ports either, which alone would be a failure; "skipped" shows that the
  // Service's own ports are looked at first.
  c = checkServicePortMapping(no_ports, &no_endpoint_ports, {}, true);
  EXPECT_EQ(c.status, "skipped");
  EXPECT_EQ(c.message, "Service declares no ports.");
  // An address without any port is not enough to compare with, so the check fails before a Service
  // port is looked at and there is no line per port.
  c = checkServicePortMapping(service, &no_endpoint_ports, {}, true);
  EXPECT_EQ(c.status, "fail");
  EXPECT_EQ(c.message, "Endpoints register no ports for this Service.");
}

// The endpoints offer the numbers 8080 and 9090 and the single name "web", since the second port
// is unnamed. The pod names 9090 "metrics" and 7000 "admin". So "metrics" can match only through
// the container port, and "admin" resolves to a number that the endpoints do not list.
TEST(PortMapping, NumbersNamesAndContainerPorts) {
  const auto endpoints = json_of(R"({"subsets":[{"ports":[{"name":"web","port":8080},{"port":9090}]}]})");
  const auto pod = pod_json("p", "Running", "True", "{}",
                            R"([{"name":"c","ports":[{"name":"metrics","containerPort":9090},)"
                            R"({"name":"admin","containerPort":7000}]}])");
  const std::vector<SelectedPod> pods = {selected_pod(pod)};
  // Each case is one Service port, so the status of the whole check equals the match of that port,
  // and the details hold exactly one line.
  const struct {
    const char* name;
    const char* port;  // one Service port
    const char* line;
    bool matched;
  } cases[] = {
      {"number", R"({"port":80,"targetPort":8080})", "80: service 80 -> target 8080 matched", true},
      {"own number for a zero target", R"({"name":"alt","port":9090})", "alt: service 9090 -> target 9090 matched",
       true},
      {"number without endpoint port", R"({"port":81,"targetPort":8081})",
       "81: service 81 -> target 8081 has no endpoint port", false},
      {"own name among endpoint names", R"({"name":"web","port":80,"targetPort":"http"})",
       "web: service 80 -> target http matched", true},
      {"target name among endpoint names", R"({"port":80,"targetPort":"web"})", "80: service 80 -> target web matched",
       true},
      {"container port listed", R"({"name":"m","port":90,"targetPort":"metrics"})",
       "m: service 90 -> target metrics matched", true},
      {"container port not listed", R"({"port":70,"targetPort":"admin"})",
       "70: service 70 -> target admin has no endpoint port", false},
      {"no container port of the name", R"({"port":71,"targetPort":"nowhere"})",
       "71: service 71 -> target nowhere has no endpoint port", false},
  };
  for (const auto& tc : cases) {
    const auto service = json_of(std::string(R"({"spec":{"ports":[)") + tc.port + "]}}");
    auto c = checkServicePortMapping(service, &endpoints, pods, true);
    // The line carries the label, the Service port and the target as written, so a named target
    // appears by name even when it was matched through its number.
    EXPECT_EQ(c.details, Strings{tc.line}) << tc.name;
    EXPECT_EQ(c.status, tc.matched ? "pass" : "fail") << tc.name;
    EXPECT_EQ(c.message, tc.matched ? "Every Service port maps to an endpoint port."
                                    : "At least one Service port does not map to an endpoint port.")
        << tc.name;
  }
}

// The pod carries two labels, so the cases can select it by matchLabels, by expressions or by an
// empty selector. Between them they cover absent, one-sided, two-sided and unknown policyTypes.
// Denied egress alone stays a pass, while denied ingress gives the warning.
TEST(NetworkPolicyCheck, SelectionDirectionsAndDenies) {
  const auto pod = pod_json("p", "Running", "True", R"({"app":"web","tier":"front"})");
  const std::vector<SelectedPod> pods = {selected_pod(pod)};
  const struct {
    const char* name;
    std::string policies;  // JSON array
    const char* status;
    const char* message;
    Strings details;
  } cases[] = {
      {"none selects",
       R"([{"metadata":{"name":"other"},"spec":{"podSelector":{"matchLabels":{"app":"db"}}}}])",
       "pass",
       "No NetworkPolicies select the Service pods.",
       {}},
      {"an invalid selector is passed over",
       R"([{"metadata":{"name":"bad"},"spec":{"podSelector":{"matchExpressions":[{"key":"app","operator":"Near"}]}}}])",
       "pass",
       "No NetworkPolicies select the Service pods.",
       {}},
      {"egress only without rules permits",
       R"([{"metadata":{"name":"eg"},"spec":{"podSelector":{},"policyTypes":["Egress"]}}])", "pass",
       "1 NetworkPolicy selects the Service pods and permits traffic.", Strings{"eg: denies all egress"}},
      {"no types, no ingress, one egress rule",
       R"([{"metadata":{"name":"mixed"},"spec":{"podSelector":{"matchLabels":{"app":"web"}},"egress":[{}]}}])",
       "warning", "1 policy rule set(s) deny traffic for the selected pods.",
       Strings{"mixed: denies all ingress, 1 egress rule(s)"}},
      {"expressions select; rules permit",
       R"([{"metadata":{"name":"in"},"spec":{"podSelector":{"matchExpressions":[{"key":"tier","operator":"In",)"
       R"("values":["front","back"]},{"key":"gone","operator":"DoesNotExist"}]},"ingress":[{},{}]}},)"
       R"({"metadata":{"name":"both"},"spec":{"podSelector":{},"policyTypes":["Ingress","Egress"],)"
       R"("ingress":[{}],"egress":[{},{},{}]}}])",
       "pass", "2 NetworkPolicy selects the Service pods and permits traffic.",
       Strings{"in: 2 ingress rule(s)", "both: 1 ingress rule(s), 3 egress rule(s)"}},
      {"governs neither", R"([{"metadata":{"name":"odd"},"spec":{"podSelector":{},"policyTypes":["Other"]}}])", "pass",
       "1 NetworkPolicy selects the Service pods and permits traffic.", Strings{"odd: "}},
  };
  for (const auto& tc : cases) {
    std::vector<bj::value> policies;
    // The parsed list has a name so that it outlives the loop over as_array(); the policies are
    // copied out of it because the check takes a vector.
    const auto list = json_of(tc.policies);
    for (const auto& p : list.as_array()) policies.push_back(p);
    auto c = network_policy_check(policies, pods);
    EXPECT_EQ(c.id, "networkpolicy");
    EXPECT_EQ(c.status, tc.status) << tc.name;
    EXPECT_EQ(c.message, tc.message) << tc.name;
    // A policy that governs neither direction is still selected and listed, so its line is the
    // name, a colon and nothing more: "odd: ".
    EXPECT_EQ(c.details, tc.details) << tc.name;
  }
}

// The probe port comes from the first entry alone: "http" is chosen over its number 80, and the
// second port, 81, plays no part. An unnamed port gives its number as text, and a Service without
// ports gives an empty string.
TEST(ServiceDiagnosisTexts, DnsServerAndDefaultProbePort) {
  EXPECT_EQ(dns_server_address("10.96.0.10"), "10.96.0.10:53");
  EXPECT_EQ(dns_server_address("fd00::a"), "[fd00::a]:53");
  EXPECT_EQ(defaultServiceProbePort(json_of(R"({"spec":{"ports":[{"name":"http","port":80},{"port":81}]}})")), "http");
  EXPECT_EQ(defaultServiceProbePort(json_of(R"({"spec":{"ports":[{"port":8080}]}})")), "8080");
  EXPECT_EQ(defaultServiceProbePort(json_of(R"({"spec":{}})")), "");
}

// This body and the two after it are Status objects such as the API server sends for its own
// failures. Their codes equal the HTTP statuses they are paired with below, so a case differs from
// the service's own 503 or 404 in the body alone.
constexpr const char* kNoEndpoints =
    R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure",)"
    R"("message":"no endpoints available for service \"web\"","reason":"ServiceUnavailable","code":503})";
constexpr const char* kForbidden =
    R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"services \"web\" is )"
    R"(forbidden","reason":"Forbidden","code":403})";
constexpr const char* kNotFound =
    R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"services \"web\" not found",)"
    R"("reason":"NotFound","code":404})";

// The probe's reading and the check's status and message after it.
TEST(ServiceProbeAnswers, ReadAsTheCheckShowsThem) {
  // The same status appears with different bodies on purpose. 503 with "busy" is a pass, because
  // the service answered; 503 with kNoEndpoints is a failure, because the request never got that
  // far.
  const struct {
    const char* name;
    int status;
    std::string body;
    bool failed;  // a failure status or no answer
    const char* check_status;
    const char* message;
  } cases[] = {
      {"200 from the service", 200, "hello", false, "pass",
       "HTTP probe reached the service with status 200 and 5 response bytes."},
      {"503 from the service itself", 503, "busy", true, "pass",
       "HTTP probe reached the service and returned status 503."},
      {"404 from the service itself", 404, "<html>missing</html>", true, "pass",
       "HTTP probe reached the service and returned status 404."},
      {"the API server's own 503", 503, kNoEndpoints, true, "fail", "HTTP probe failed."},
      {"the API server's own 404", 404, kNotFound, true, "skipped",
       "HTTP probe is unavailable through the API server for this service."},
      {"403 without services/proxy", 403, kForbidden, true, "skipped",
       "HTTP probe requires services/proxy permission."},
      {"401", 401, "", true, "fail", "HTTP probe failed."},
  };
  for (const auto& tc : cases) {
    std::optional<Error> failure;
    // The error is built from the same status and body the probe received, so the classification
    // further down sees the kind of error that belongs to that answer.
    if (tc.failed) failure = kube::api_error(static_cast<unsigned>(tc.status), tc.body);
    auto r = interpretServiceProbe(tc.status, tc.body, failure);
    // Starts as "pass" because a value from interpretServiceProbe stands for a service that was
    // reached; an error replaces both status and message.
    std::string status = "pass";
    std::string message;
    if (r) {
      message = *r;
    } else {
      std::tie(status, message) = classifyServiceProbeFailure(r.error());
    }
    // The 401 case ends as "fail", not "skipped": it leaves interpretServiceProbe as an error like
    // 403, but is neither forbidden nor not found to the classifier.
    EXPECT_EQ(status, tc.check_status) << tc.name;
    EXPECT_EQ(message, tc.message) << tc.name;
  }
  // No answer at all is the request's error.
  auto r = interpretServiceProbe(0, {}, Error("connection refused"));
  // ASSERT stops the test here, since the lines below read r.error() and need a failed result.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "connection refused");
  EXPECT_EQ(classifyServiceProbeFailure(r.error()).first, "fail");
  // Status 0 without an error is a success too; with no status to name, the message gives just the
  // size of the body, 3 bytes for "abc".
  EXPECT_EQ(*interpretServiceProbe(0, "abc", std::nullopt), "HTTP probe succeeded with 3 response bytes.");
}

// The first half covers the name, the second the whole path. A scheme without a port keeps its
// trailing colon, "https:web:", because with the colon gone the two parts would read as name and
// port.
TEST(ServiceProxyPath, NameSchemePortAndEscapedPath) {
  EXPECT_EQ(proxied_service_name("web", "http", "80"), "http:web:80");
  EXPECT_EQ(proxied_service_name("web", "https", ""), "https:web:");
  EXPECT_EQ(proxied_service_name("web", "", "80"), "web:80");
  EXPECT_EQ(proxied_service_name("web", "", ""), "web");

  // Colons, spaces, "?" and "#" must come out escaped, so that "?x=1#f" stays part of the path and
  // does not become a query and a fragment. A percent sign is escaped as well: "%2e" becomes
  // "%252e" and is not read as a dot after one decoding. Literal "." and ".." segments are
  // refused, as are ports that hold slashes.
  const struct {
    const char* port;
    const char* path;
    const char* want;  // "" when refused
  } cases[] = {
      {"80", "/", "/api/v1/namespaces/ns/services/http%3Aweb%3A80/proxy/"},
      {"80", "", "/api/v1/namespaces/ns/services/http%3Aweb%3A80/proxy/"},
      {"http", "/healthz/ready", "/api/v1/namespaces/ns/services/http%3Aweb%3Ahttp/proxy/healthz/ready"},
      {"80", "/a b?x=1#f", "/api/v1/namespaces/ns/services/http%3Aweb%3A80/proxy/a%20b%3Fx%3D1%23f"},
      {"80", "/%2e%2e/secrets", "/api/v1/namespaces/ns/services/http%3Aweb%3A80/proxy/%252e%252e/secrets"},
      {"80", "/../../../secrets", ""},
      {"80", "/x/./y", ""},
      {"../../secrets", "/", ""},
      {"80/../..", "/", ""},
  };
  for (const auto& tc : cases) {
    auto path = service_proxy_path("ns", "web", "http", tc.port, tc.path);
    // An empty `want` marks a refusal, which works because an accepted path is never empty: it
    // starts with "/api/v1".
    if (*tc.want == '\0') {
      EXPECT_FALSE(path) << tc.port << " " << tc.path << " gave " << (path ? *path : "");
    } else {
      // ASSERT rather than EXPECT, since the next line dereferences the path.
      ASSERT_TRUE(path) << tc.port << " " << tc.path << ": " << path.error().text();
      EXPECT_EQ(*path, tc.want);
    }
  }
}

// In the last list the fail comes after a warning and before a pass, so the verdict must neither
// stop at the warning nor be reset by what follows. "skipped" beside "pass" stays "Healthy".
TEST(ServiceVerdict, FailBeforeWarning) {
  auto check = [](const char* status) { return ServiceDiagnosticCheck{"x", "X", status, "", {}}; };
  EXPECT_EQ(service_verdict({check("pass"), check("skipped")}), "Healthy");
  EXPECT_EQ(service_verdict({check("pass"), check("warning")}), "Degraded");
  EXPECT_EQ(service_verdict({check("warning"), check("fail"), check("pass")}), "Failing");
}

}  // namespace
}  // namespace lumavane::cluster::networking
