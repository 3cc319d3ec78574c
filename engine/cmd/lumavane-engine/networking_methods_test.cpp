// The networking methods on the wire with no cluster to reach: every one is
// registered, in its order, and answers a context without a client with its
// own code and text; strict params are checked before anything else.

#include <string>

#include <gtest/gtest.h>

#include "networking_handlers.hpp"
#include "testing/methods_without_cluster.hpp"

namespace lumavane::engine {
namespace {

using testing::json_text;

// Keeps the base fixture's own kubeconfig, unlike the tests that ask for a refusing server. Its
// context has no client, so a method that gets past its params fails with the text in no_client_.
class NetworkingMethods : public testing::MethodsWithoutCluster {
 protected:
  void register_methods(ipc::Server& server, cluster::Manager& manager) override {
    ASSERT_TRUE(registerNetworkingHandlers(server, manager).ok());
  }
};

// One method and the failure expected of it. The code is raw JSON pasted into the expected reply,
// so a string code carries its own quotes and a number has none.
struct MethodCase {
  const char* method;
  bool strict;
  const char* code;
  const char* prefix;
  // The port-forward list and stop work on the engine's own sessions only.
  bool reaches_cluster = true;
};

// Rows stand in registration order, because the first test compares them with the handlers by
// index. A method added in the middle of the order needs its row at the same place.
constexpr MethodCase kMethods[] = {
    {"services.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list services"},
    {"endpoints.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list endpoints"},
    {"ingresses.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list ingresses"},
    {"gatewayresources.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list Gateway API resources"},
    {"networkpolicies.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list network policies"},
    {"ingresses.apply", true, R"("K8S_CONNECTION_FAILED")", "Failed to apply ingress"},
    {"ingresses.delete", true, R"("K8S_CONNECTION_FAILED")", "Failed to delete ingress"},
    {"gatewayresources.apply", true, R"("K8S_CONNECTION_FAILED")", "Failed to apply Gateway API resource"},
    {"gatewayresources.delete", true, R"("K8S_CONNECTION_FAILED")", "Failed to delete Gateway API resource"},
    {"networking.counts", false, R"("K8S_CONNECTION_FAILED")", "Failed to count networking resources"},
    {"networking.observability", false, R"("K8S_CONNECTION_FAILED")", "Failed to load network observability"},
    {"networking.diagnoseService", true, R"("K8S_CONNECTION_FAILED")", "Failed to diagnose service"},
    {"portforwards.start", true, R"("K8S_CONNECTION_FAILED")", "Failed to start port forward"},
    {"portforwards.list", false, "-32603", "Failed to list port forwards", false},
    {"portforwards.stop", true, "-32603", "Failed to stop port forward", false},
    {"cilium.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list Cilium resources"},
    {"cilium.hubbleFlows", true, R"("K8S_CONNECTION_FAILED")", "Failed to read Hubble flows"},
    {"services.yaml", true, "-32603", "Failed to get service YAML"},
    {"endpoints.yaml", true, "-32603", "Failed to get endpoints YAML"},
    {"ingresses.yaml", true, "-32603", "Failed to get ingress YAML"},
    {"gatewayresources.yaml", true, "-32603", "Failed to get Gateway API resource YAML"},
    {"networkpolicies.yaml", true, "-32603", "Failed to get network policy YAML"},
};

TEST_F(NetworkingMethods, EveryMethodIsRegisteredInItsOrder) {
  auto handlers = networking_handlers(*manager_);
  ASSERT_TRUE(handlers.ok()) << handlers.error().text();
  // Must be an ASSERT: the loop indexes kMethods by the number of handlers and would read past its
  // end if there were more of them.
  ASSERT_EQ(handlers->size(), std::size(kMethods));
  for (std::size_t i = 0; i < handlers->size(); ++i) EXPECT_EQ((*handlers)[i].first, kMethods[i].method) << i;
}

TEST_F(NetworkingMethods, AContextWithoutClientIsAnsweredByEachMethodsCodeAndText) {
  for (const auto& m : kMethods) {
    if (!m.reaches_cluster) continue;
    // One object serves all the strict methods: each finds the members it needs and has to ignore
    // the others. Lenient methods get [], which is not even an object and must still reach the
    // context. In the raw string \n stays two characters, which the JSON decoder turns into the
    // line breaks of the YAML.
    const char* params =
        m.strict
            ? R"({"namespace":"ns","name":"x","serviceName":"x","endpointsName":"x","networkPolicyName":"x",)"
              R"("ingressName":"x","targetName":"x","kind":"Gateway","yaml":"apiVersion: networking.k8s.io/v1\nkind: Ingress\n)"
              R"(metadata:\n  name: x\n"})"
            : "[]";
    // Compares the whole reply, so the code, the prefix and the cause all have to match: "Failed
    // to list services", then ": ", then the no-client text.
    EXPECT_EQ(call(m.method, params), R"({"code":)" + std::string(m.code) + R"(,"message":)" +
                                          json_text(std::string(m.prefix) + ": " + no_client_) + "}")
        << m.method;
  }
}

TEST_F(NetworkingMethods, StrictParamsThatDoNotFitAreRefusedBeforeTheContext) {
  for (const auto& m : kMethods) {
    if (!m.strict) continue;
    // A member of the wrong type; stopping a port forward names no context.
    const char* wrong = m.reaches_cluster ? R"({"contextName":7})" : R"({"id":7})";
    // Covers absent params, the wrong shape and a member of the wrong type. null is not among them
    // because it decodes as empty params: the next test expects "id is required" for it.
    for (const char* params : {"", "[]", wrong}) {
      EXPECT_EQ(call(m.method, params).rfind(R"({"code":-32602,"message":"Invalid params: )", 0), 0u)
          << m.method << " " << params;
    }
  }
}

TEST_F(NetworkingMethods, PortForwardsAreListedAndStoppedWithoutAnyCluster) {
  // A success comes back in its full JSON-RPC envelope, while failures come back as the bare error
  // object.
  EXPECT_EQ(call("portforwards.list", "[]"), R"({"jsonrpc":"2.0","id":7,"result":{"items":[]}})");
  EXPECT_EQ(call("portforwards.stop", R"({"id":""})"), R"({"code":-32602,"message":"id is required"})");
  EXPECT_EQ(call("portforwards.stop", "null"), R"({"code":-32602,"message":"id is required"})");
  // A well-formed id that no session has is a failure of the method, -32603, and not one of its
  // params.
  EXPECT_EQ(call("portforwards.stop", R"({"id":"pf-0000"})"),
            R"({"code":-32603,"message":"Failed to stop port forward: port forward pf-0000 not found"})");
}

// The context has no client, so a -32602 reply shows that the check ran before the client was
// asked for.
TEST_F(NetworkingMethods, PortForwardRequestsAreCheckedBeforeTheContext) {
  struct Case {
    const char* params;
    const char* error;
  };
  // Each row passes the checks before the one it names. " Pod " gets as far as the targetName
  // error, so the kind is trimmed and matched in any case. The namespace "all" counts as none,
  // since a forward needs a single one. The ports -1 and 65536 lie just outside the allowed 0 to
  // 65535.
  const Case cases[] = {
      {R"({"namespace":"all","targetName":"x"})", "namespace is required"},
      {R"({"targetName":"x"})", "namespace is required"},
      {R"({"namespace":"  ","targetName":"x"})", "namespace is required"},
      {R"({"namespace":"a/b","targetName":"x"})",
       "namespace \"a/b\" is not a DNS-1123 label (lower-case letters, digits and '-', at most 63)"},
      {R"({"namespace":"ns","targetKind":"deployment","targetName":"x"})", "targetKind must be service or pod"},
      {R"({"namespace":"ns","targetKind":" Pod ","targetName":" "})", "targetName is required"},
      {R"({"namespace":"ns","targetName":"x","address":"0.0.0.0"})", "only loopback addresses are supported"},
      {R"({"namespace":"ns","targetName":"x","localPort":-1})", "localPort must be between 0 and 65535"},
      {R"({"namespace":"ns","targetName":"x","localPort":65536})", "localPort must be between 0 and 65535"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("portforwards.start", c.params), R"({"code":-32602,"message":)" + json_text(c.error) + "}")
        << c.params;
  }
}

}  // namespace
}  // namespace lumavane::engine
