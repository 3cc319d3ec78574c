// Gateway API methods through the real engine against the local test
// cluster, on Gateway API definitions of the test's own: one set serving v1
// and v1beta1, one serving v1beta1 only. The definitions are cluster-wide,
// so the tests run one at a time and remove them at the end.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"

namespace lumavane::gateway_it {
namespace {

using namespace workloads_it;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// A value of another type reads as "", so a wrong answer shows up as a failed comparison instead
// of an exception from as_string().
std::string text(const bj::value& v) { return v.is_string() ? std::string(v.as_string()) : std::string(); }

// The text of an object's member, "" when it is left out.
std::string member(const bj::value& row, const char* name) {
  // Needed for rows that may leave a member out, where at() would throw.
  const auto* v = row.as_object().if_contains(name);
  return v ? text(*v) : std::string();
}

struct Kind {
  const char* kind;
  const char* plural;
  const char* scope;
};
// GatewayClass is the one cluster-scoped kind, so it covers the paths that drop the namespace.
constexpr Kind kKinds[] = {
    {"GatewayClass", "gatewayclasses", "Cluster"},
    {"Gateway", "gateways", "Namespaced"},
    {"HTTPRoute", "httproutes", "Namespaced"},
    {"GRPCRoute", "grpcroutes", "Namespaced"},
};

// v1 (when served) wants spec.gatewayClassName as text; v1beta1 takes
// anything, so a v1 refusal retried there would be stored.
std::string crd(const Kind& k, bool with_v1) {
  // Without the preserve flag the API server would prune the fields this schema does not declare,
  // and the objects read back would have lost their spec.
  const std::string loose = R"({"type":"object","x-kubernetes-preserve-unknown-fields":true})";
  // The only field with a declared type is gatewayClassName, so a manifest with the number 7 there
  // is refused while the rest of the spec stays free.
  const std::string strict =
      R"({"type":"object","x-kubernetes-preserve-unknown-fields":true,"properties":{"spec":{"type":"object",)"
      R"("x-kubernetes-preserve-unknown-fields":true,"properties":{"gatewayClassName":{"type":"string"}}}}})";
  std::string versions;
  // Ends in a comma because the v1beta1 entry always follows.
  if (with_v1) versions += R"({"name":"v1","served":true,"storage":true,"schema":{"openAPIV3Schema":)" + strict + "}},";
  // A definition must have exactly one storage version, so v1beta1 stores only when v1 is left
  // out.
  versions += R"({"name":"v1beta1","served":true,"storage":)" + std::string(with_v1 ? "false" : "true") +
              R"(,"schema":{"openAPIV3Schema":)" + loose + "}}";
  // The definition's name has to be the plural, a dot and the group. Groups under k8s.io are
  // protected, and the server rejects a definition in one without the api-approved annotation; a
  // value starting with "unapproved" is accepted.
  return R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition","metadata":{"name":")" +
         std::string(k.plural) +
         R"(.gateway.networking.k8s.io","annotations":{"api-approved.kubernetes.io":"unapproved, test only"}},)"
         R"("spec":{"group":"gateway.networking.k8s.io","scope":")" +
         k.scope + R"(","names":{"plural":")" + k.plural + R"(","kind":")" + k.kind + R"("},"versions":[)" + versions +
         "]}}";
}

// A JSON string literal of `s`.
std::string quoted(const std::string& s) {
  // Escapes quotes, backslashes and line feeds only. Other control characters would pass through
  // and make invalid JSON, so the manifests in these tests must not contain tabs.
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Installs and removes the Gateway API definitions around a test. A test calls install() itself,
// because it chooses the versions and whether the engine is already running by then.
class GatewayResources : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
    // Clears definitions left by a run that ended before its TearDown; otherwise a test could
    // start with versions it did not ask for.
    remove_definitions();
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and kubectl_ is still null then.
    if (kubectl_) remove_definitions();
  }
  void remove_definitions() {
    for (const auto& k : kKinds) {
      // Waiting matters: a definition still being deleted would collide with the next install.
      // Removing a definition also removes its objects, so GatewayClasses, which no test namespace
      // holds, go with it.
      kubectl()(std::string("delete crd ") + k.plural + ".gateway.networking.k8s.io --ignore-not-found --wait=true");
    }
  }
  void install(bool with_v1) {
    for (const auto& k : kKinds) {
      auto r = kubectl().apply("default", crd(k, with_v1));
      ASSERT_EQ(r.status, 0) << r.out;
      // The server accepts a definition before it serves it; objects can be used only once the
      // condition is established.
      r = kubectl()(std::string("wait --for condition=established --timeout=60s crd/") + k.plural +
                    ".gateway.networking.k8s.io");
      ASSERT_EQ(r.status, 0) << r.out;
    }
  }
  // Valid only after SetUp has created the client.
  Kubectl& kubectl() { return *kubectl_; }
  std::unique_ptr<Kubectl> kubectl_;
};

// Fits both the delete and the YAML method, which share their parameters. The values are pasted in
// unescaped, so they must be plain names.
std::string params(const std::string& ns, const std::string& kind, const std::string& name) {
  return R"({"namespace":")" + ns + R"(","kind":")" + kind + R"(","name":")" + name + R"("})";
}

// Only the YAML is escaped; the namespace is pasted in as it is.
std::string apply_params(const std::string& ns, const std::string& yaml) {
  return R"({"namespace":")" + ns + R"(","yaml":)" + quoted(yaml) + "}";
}

// Follows objects through list, apply, replace, refusal, YAML view and delete on a server with
// both versions. The steps build on each other: later checks rely on the Gateway "web", the route
// "r" and the class stored earlier.
TEST_F(GatewayResources, BothVersionsServed) {
  TestNamespace ns(kubectl(), "gw-it-both");
  EngineSession engine(env().kubeconfig_admin());

  auto none = engine.result("gatewayresources.list", R"({"namespace":"all"})");
  // No definition exists yet, so each kind's list fails, and these failures give an empty result
  // rather than an error.
  EXPECT_EQ(bj::serialize(none), R"({"items":[],"totalCount":0,"available":false})");

  // Installed after the engine has started, so the wait below also proves that a running engine
  // notices the new kinds.
  install(true);
  // The engine learns of the new kinds when the server's discovery does.
  ASSERT_TRUE(eventually(
      [&] { return engine.result("gatewayresources.list", R"({"namespace":"all"})").at("available") == true; }));

  // Without apiVersion: stored as v1; a namespace in the params wins, and a
  // GatewayClass keeps none.
  auto gw = engine.result("gatewayresources.apply", apply_params(ns.name(),
                                                                 "kind: Gateway\nmetadata:\n  name: web\n"
                                                                 "  namespace: elsewhere\nspec:\n"
                                                                 "  gatewayClassName: c\n  listeners:\n"
                                                                 "  - hostname: a.test\n  - hostname: a.test\n"));
  // Both listeners name a.test: the host appears once, while the listener count stays 2.
  EXPECT_EQ(bj::serialize(gw.at("hosts")), R"(["a.test"])");
  EXPECT_EQ(text(gw.at("namespace")), ns.name());
  EXPECT_EQ(gw.at("listenerCount"), 2);
  // The resource is written with its group so that kubectl cannot pick a "gateways" of another API
  // group.
  EXPECT_EQ(text(kubectl().get(ns.name(), "gateways.gateway.networking.k8s.io web").at("apiVersion")),
            "gateway.networking.k8s.io/v1");
  auto cls = engine.result("gatewayresources.apply",
                           apply_params("",
                                        "kind: GatewayClass\nmetadata:\n  name: gw-it-class\n  namespace: x\n"
                                        "spec:\n  controllerName: example.test/c\n"));
  // The manifest says "namespace: x", and the apply has to drop it for a cluster-scoped kind.
  EXPECT_FALSE(cls.as_object().contains("namespace"));
  // This manifest names its version, so it takes the path that tries v1 alone. Its parent "web" is
  // looked for again in the list below.
  engine.result("gatewayresources.apply",
                apply_params(ns.name(),
                             "apiVersion: gateway.networking.k8s.io/v1\nkind: HTTPRoute\nmetadata:\n"
                             "  name: r\nspec:\n  parentRefs:\n  - name: web\n"));

  // A replace of the stored object.
  const auto first_version =
      text(kubectl().get(ns.name(), "gateways.gateway.networking.k8s.io web").at("metadata").at("resourceVersion"));
  // The manifest carries no resourceVersion, so this works only if the apply fills in the stored
  // one.
  auto replaced = engine.result("gatewayresources.apply", apply_params(ns.name(),
                                                                       "kind: Gateway\nmetadata:\n  name: web\nspec:\n"
                                                                       "  gatewayClassName: other\n"));
  EXPECT_EQ(text(replaced.at("class")), "other");

  // A manifest that names a version older than the stored one is refused,
  // never a silent overwrite of the newer change.
  auto stale = engine.error("gatewayresources.apply",
                            apply_params(ns.name(), "kind: Gateway\nmetadata:\n  name: web\n  resourceVersion: \"" +
                                                        first_version + "\"\nspec:\n  gatewayClassName: third\n"));
  // The replace above moved the object past first_version, so sending that version again is a
  // conflict.
  EXPECT_NE(text(stale.at("message")).find("failed to apply Gateway web"), std::string::npos) << bj::serialize(stale);
  // Read through kubectl rather than the engine, to show that "third" did not reach the cluster.
  EXPECT_EQ(text(kubectl().get(ns.name(), "gateways.gateway.networking.k8s.io web").at("spec").at("gatewayClassName")),
            "other");

  // A v1 refusal is the answer; the object is not written through v1beta1.
  auto refused = engine.error("gatewayresources.apply", apply_params(ns.name(),
                                                                     "kind: Gateway\nmetadata:\n  name: bad\nspec:\n"
                                                                     "  gatewayClassName: 7\n"));
  // The number 7 breaks the v1 schema, and the server's message names the field. The v1beta1
  // schema would have accepted it.
  EXPECT_NE(text(refused.at("message")).find("gatewayClassName"), std::string::npos) << bj::serialize(refused);
  // A null from get() means the object is not there.
  EXPECT_TRUE(kubectl().get(ns.name(), "gateways.gateway.networking.k8s.io bad").is_null());

  struct Refusal {
    const char* yaml;
    const char* message;
  };
  // These are refused before a request for the object is sent. They cover a foreign group, an
  // unknown and a missing kind, an empty version, a document that is a list, and a missing name.
  for (const auto& r : std::vector<Refusal>{
           {"apiVersion: networking.k8s.io/v1\nkind: Gateway\nmetadata:\n  name: x\n",
            "Failed to apply Gateway API resource: apiVersion must belong to gateway.networking.k8s.io"},
           {"kind: Ingress\nmetadata:\n  name: x\n",
            R"(Failed to apply Gateway API resource: unsupported Gateway API kind "Ingress")"},
           {"metadata:\n  name: x\n", R"(Failed to apply Gateway API resource: unsupported Gateway API kind "")"},
           {"apiVersion: gateway.networking.k8s.io/\nkind: Gateway\nmetadata:\n  name: x\n",
            "Failed to apply Gateway API resource: invalid apiVersion gateway.networking.k8s.io/"},
           {"- a\n", "Failed to apply Gateway API resource: invalid YAML: the document is not a mapping"},
           {"kind: Gateway\nmetadata: {}\n", "Failed to apply Gateway API resource: metadata.name is required"},
       }) {
    auto e = engine.error("gatewayresources.apply", apply_params(ns.name(), r.yaml));
    EXPECT_EQ(text(e.at("message")), r.message) << r.yaml;
    // These refusals come from the apply itself and share one code, unlike the parameter check
    // that follows.
    EXPECT_EQ(text(e.at("code")), "K8S_CONNECTION_FAILED");
  }

  auto empty = engine.error("gatewayresources.apply", apply_params(ns.name(), ""));
  // An empty text already fails the rules in the params' `checks`, so the answer is the JSON-RPC
  // code for invalid params and the apply does not run.
  EXPECT_EQ(bj::serialize(empty), R"({"code":-32602,"message":"yaml is required"})");

  // Rows by kind, GatewayClasses only when listing every namespace.
  auto all = engine.result("gatewayresources.list", R"({"namespace":"all"})");
  std::vector<std::string> kinds;
  for (const auto& row : all.at("items").as_array()) {
    // Keeps the count to this test's objects. The class is matched by name because its row has no
    // namespace, which is also why member() is used instead of at().
    if (text(row.at("name")) == "gw-it-class" || member(row, "namespace") == ns.name())
      kinds.push_back(text(row.at("kind")));
  }
  // The order comes from the sort of the merged rows: class, Gateway, then route.
  EXPECT_EQ(kinds, (std::vector<std::string>{"GatewayClass", "Gateway", "HTTPRoute"}));
  auto one = engine.result("gatewayresources.list", R"({"namespace":")" + ns.name() + R"("})");
  // The Gateway and the HTTPRoute; the GatewayClass is left out because a namespace is named.
  EXPECT_EQ(one.at("totalCount"), 2);
  // For a route the class column holds its parent, here the Gateway "web".
  EXPECT_EQ(text(one.at("items").at(1).at("class")), "web");

  auto yaml = engine.result("gatewayresources.yaml", params(ns.name(), "Gateway", "web"));
  const auto y = text(yaml.at("yaml"));
  EXPECT_EQ(y.rfind("apiVersion: gateway.networking.k8s.io/v1\nkind: Gateway\n", 0), 0u) << y;
  EXPECT_EQ(y.find("managedFields"), std::string::npos);

  EXPECT_EQ(bj::serialize(engine.result("gatewayresources.delete", params(ns.name(), "Gateway", "web"))),
            R"({"success":true})");
  EXPECT_TRUE(kubectl().get(ns.name(), "gateways.gateway.networking.k8s.io web").is_null());
  // This Gateway never existed. Since v1 is served, its not-found counts as already deleted.
  EXPECT_EQ(bj::serialize(engine.result("gatewayresources.delete", params(ns.name(), "Gateway", "gone"))),
            R"({"success":true})");
  // An empty namespace is enough for a cluster-scoped kind; the "default" passed to kubectl next
  // has no effect on one.
  engine.result("gatewayresources.delete", params("", "GatewayClass", "gw-it-class"));
  EXPECT_TRUE(kubectl().get("default", "gatewayclasses.gateway.networking.k8s.io gw-it-class").is_null());
  EXPECT_EQ(text(engine.error("gatewayresources.delete", params(ns.name(), "Ingress", "x")).at("message")),
            R"(Failed to delete Gateway API resource: unsupported Gateway API kind "Ingress")");
}

// Runs the same methods against a server without v1, where the first request of each walk finds
// nothing and the answer has to come from v1beta1.
TEST_F(GatewayResources, OnlyV1beta1Served) {
  TestNamespace ns(kubectl(), "gw-it-beta");
  // Comes before the engine starts here, unlike in the test above.
  install(false);
  EngineSession engine(env().kubeconfig_admin());
  ASSERT_TRUE(eventually(
      [&] { return engine.result("gatewayresources.list", R"({"namespace":"all"})").at("available") == true; }));

  // v1 is not served, so the apply goes on to v1beta1 in its words.
  auto gw =
      engine.result("gatewayresources.apply",
                    apply_params(ns.name(), "kind: Gateway\nmetadata:\n  name: web\nspec:\n  gatewayClassName: c\n"));
  // The manifest names no version, so the apply was free to move on and relabel it as v1beta1.
  EXPECT_EQ(text(gw.at("class")), "c");
  auto listed = engine.result("gatewayresources.list", R"({"namespace":")" + ns.name() + R"("})");
  ASSERT_EQ(listed.at("totalCount"), 1) << bj::serialize(listed);
  EXPECT_EQ(text(listed.at("items").at(0).at("name")), "web");
  auto yaml = text(engine.result("gatewayresources.yaml", params(ns.name(), "Gateway", "web")).at("yaml"));
  // The YAML shows the version the object was read through, not a fixed v1.
  EXPECT_EQ(yaml.rfind("apiVersion: gateway.networking.k8s.io/v1beta1\n", 0), 0u) << yaml;

  // The v1 "not found" is no deletion: the object goes through v1beta1.
  EXPECT_EQ(bj::serialize(engine.result("gatewayresources.delete", params(ns.name(), "Gateway", "web"))),
            R"({"success":true})");
  // Guards against a delete that reports success after the v1 answer while the object lives on.
  EXPECT_TRUE(kubectl().get(ns.name(), "gateways.gateway.networking.k8s.io web").is_null());
  // The second delete meets not-found at both versions; v1beta1 is served, so there it means the
  // object is gone.
  EXPECT_EQ(bj::serialize(engine.result("gatewayresources.delete", params(ns.name(), "Gateway", "web"))),
            R"({"success":true})");
}

// A user who may not read the kinds still learns that the API is there.
TEST_F(GatewayResources, AForbiddenListStillMeansAvailable) {
  install(false);
  // This user is refused the lists, so the engine gets forbidden answers instead of rows.
  EngineSession engine(env().kubeconfig_restricted());
  // Naming a namespace leaves GatewayClass out, so the three namespaced kinds are asked for. Their
  // refusals add no rows but set `available`.
  EXPECT_EQ(bj::serialize(engine.result("gatewayresources.list", R"({"namespace":"lumavane-restricted"})")),
            R"({"items":[],"totalCount":0,"available":true})");
}

}  // namespace
}  // namespace lumavane::gateway_it
