// Service account and RBAC methods through the real engine against the local
// test cluster; the namespaced objects live in namespaces of each test's own.

#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"

namespace lumavane::access_it {
namespace {

using workloads_it::EngineSession;
using workloads_it::Kubectl;
using workloads_it::TestNamespace;
namespace bj = boost::json;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

std::string unique(const std::string& base) { return base + "-" + std::to_string(::getpid()); }

std::string text(const bj::value& v) { return v.is_string() ? std::string(v.get_string()) : std::string(); }

std::string member(const bj::value& row, const char* key) {
  const auto* v = row.as_object().if_contains(key);
  return v ? text(*v) : std::string();
}

const bj::object* row_of(const bj::value& list, const std::string& kind, const std::string& ns,
                         const std::string& name) {
  for (const auto& row : list.at("items").as_array()) {
    if ((kind.empty() || member(row, "kind") == kind) && member(row, "namespace") == ns &&
        member(row, "name") == name) {
      return &row.as_object();
    }
  }
  return nullptr;
}

// The rows' (kind, namespace, name) keys are in ascending order.
bool sorted_by(const bj::value& list, bool with_kind) {
  std::vector<std::tuple<std::string, std::string, std::string>> keys;
  for (const auto& row : list.at("items").as_array()) {
    keys.emplace_back(with_kind ? member(row, "kind") : "", member(row, "namespace"), member(row, "name"));
  }
  return std::is_sorted(keys.begin(), keys.end());
}

class Access : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }
  std::unique_ptr<Kubectl> kubectl_;
};

TEST_F(Access, ServiceAccountsOfANamespaceAndOfAll) {
  TestNamespace ns(kubectl(), unique("ac-it-sa"));
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"ServiceAccount","metadata":{"name":"builder",
                  "labels":{"team":"ci"}},"secrets":[{"name":"builder-token"},{"name":"builder-extra"}],
                  "imagePullSecrets":[{"name":"registry"}],"automountServiceAccountToken":false})")
                .status,
            0);
  ASSERT_EQ(
      kubectl().apply(ns.name(), R"({"apiVersion":"v1","kind":"ServiceAccount","metadata":{"name":"plain"}})").status,
      0);
  EngineSession engine(env().kubeconfig_admin());

  auto list = engine.result("serviceaccounts.list", R"({"namespace":")" + ns.name() + R"("})");
  std::vector<std::string> names;
  for (const auto& row : list.at("items").as_array()) names.push_back(member(row, "name"));
  EXPECT_EQ(names, (std::vector<std::string>{"builder", "default", "plain"})) << list;
  EXPECT_EQ(list.at("totalCount"), 3);

  const auto* builder = row_of(list, "", ns.name(), "builder");
  ASSERT_TRUE(builder);
  EXPECT_EQ(builder->at("secretNames"), (bj::array{"builder-token", "builder-extra"}));
  EXPECT_EQ(builder->at("imagePullSecretNames"), (bj::array{"registry"}));
  EXPECT_EQ(builder->at("automount"), false);
  EXPECT_EQ(builder->at("labels"), (bj::object{{"team", "ci"}}));
  const auto* plain = row_of(list, "", ns.name(), "plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->at("secretNames"), bj::array{});
  EXPECT_EQ(plain->at("imagePullSecretNames"), bj::array{});
  EXPECT_FALSE(plain->contains("automount")) << bj::serialize(*plain);

  for (const char* params : {R"({"namespace":"all"})", "", "[]"}) {
    auto all = engine.result("serviceaccounts.list", params);
    EXPECT_TRUE(row_of(all, "", ns.name(), "builder")) << params;
    EXPECT_TRUE(row_of(all, "", "default", "default")) << params;
    EXPECT_TRUE(sorted_by(all, false)) << params;
  }

  auto yaml = engine.result("serviceaccounts.yaml", R"({"namespace":")" + ns.name() + R"(","name":"builder"})");
  const std::string y = text(yaml.at("yaml"));
  EXPECT_NE(y.find("kind: ServiceAccount\n"), std::string::npos) << y;
  EXPECT_NE(y.find("apiVersion: v1\n"), std::string::npos) << y;
  EXPECT_NE(y.find("automountServiceAccountToken: false\n"), std::string::npos) << y;
  EXPECT_EQ(y.find("managedFields"), std::string::npos) << y;
  EXPECT_EQ(bj::serialize(engine.error("serviceaccounts.yaml", R"({"namespace":")" + ns.name() + R"(","name":"x"})")),
            R"({"code":"K8S_NOT_FOUND","message":"Failed to get ServiceAccount YAML: failed to get service account x: )"
            R"(serviceaccounts \"x\" not found"})");
  EXPECT_EQ(engine.error("serviceaccounts.yaml", "").at("code"), -32602);
}

TEST_F(Access, RBACOfOneNamespaceWithEveryClusterKind) {
  TestNamespace ns(kubectl(), unique("ac-it-rbac"));
  TestNamespace other(kubectl(), unique("ac-it-rbac-other"));
  const std::string role = R"({"apiVersion":"rbac.authorization.k8s.io/v1","kind":"Role","metadata":{"name":"reader"},
      "rules":[{"apiGroups":[""],"resources":["pods"],"verbs":["get","list"]}]})";
  ASSERT_EQ(kubectl().apply(ns.name(), role).status, 0);
  ASSERT_EQ(kubectl().apply(other.name(), role).status, 0);
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"rbac.authorization.k8s.io/v1","kind":"RoleBinding",
                  "metadata":{"name":"viewers"},"roleRef":{"apiGroup":"rbac.authorization.k8s.io","kind":"ClusterRole",
                  "name":"view"},"subjects":[{"kind":"ServiceAccount","name":"ci","namespace":")" +
                                      ns.name() +
                                      R"("},{"apiGroup":"rbac.authorization.k8s.io","kind":"User","name":"ana"}]})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_admin());

  auto list = engine.result("rbac.list", R"({"namespace":")" + ns.name() + R"("})");
  ASSERT_TRUE(list.is_object());
  // Complete: the answer is {items, totalCount} and nothing else.
  EXPECT_EQ(list.as_object().size(), 2u) << bj::serialize(list);
  EXPECT_EQ(list.at("totalCount"), list.at("items").as_array().size());
  EXPECT_TRUE(sorted_by(list, true));
  for (const auto& row : list.at("items").as_array()) {
    const auto kind = member(row, "kind");
    if (kind == "Role" || kind == "RoleBinding") {
      EXPECT_EQ(member(row, "namespace"), ns.name()) << bj::serialize(row);
    } else {
      EXPECT_FALSE(row.as_object().contains("namespace")) << bj::serialize(row);
    }
  }
  EXPECT_TRUE(row_of(list, "ClusterRole", "", "view"));
  EXPECT_TRUE(row_of(list, "ClusterRoleBinding", "", "lumavane-token-user-view"));

  const auto* reader = row_of(list, "Role", ns.name(), "reader");
  ASSERT_TRUE(reader);
  EXPECT_EQ(
      bj::serialize(reader->at("rules")),
      R"([{"verbs":["get","list"],"apiGroups":[""],"resources":["pods"],"resourceNames":[],"nonResourceURLs":[]}])");
  EXPECT_EQ(reader->at("subjects"), bj::array{});
  EXPECT_FALSE(reader->contains("roleRef"));
  const auto* viewers = row_of(list, "RoleBinding", ns.name(), "viewers");
  ASSERT_TRUE(viewers);
  EXPECT_EQ(viewers->at("roleRef"), "ClusterRole/view");
  EXPECT_EQ(viewers->at("rules"), bj::array{});
  EXPECT_EQ(bj::serialize(viewers->at("subjects")), R"([{"kind":"ServiceAccount","name":"ci","namespace":")" +
                                                        ns.name() + R"("},{"kind":"User","name":"ana"}])");

  // Every namespace.
  auto all = engine.result("rbac.list", R"({"namespace":"all"})");
  EXPECT_TRUE(row_of(all, "Role", ns.name(), "reader"));
  EXPECT_TRUE(row_of(all, "Role", other.name(), "reader"));
  EXPECT_TRUE(sorted_by(all, true));

  auto yaml = engine.result("rbac.yaml", R"({"namespace":")" + ns.name() + R"(","kind":"Role","name":"reader"})");
  const std::string y = text(yaml.at("yaml"));
  EXPECT_NE(y.find("kind: Role\n"), std::string::npos) << y;
  EXPECT_NE(y.find("apiVersion: rbac.authorization.k8s.io/v1\n"), std::string::npos) << y;
  EXPECT_EQ(y.find("managedFields"), std::string::npos) << y;
  auto view = engine.result("rbac.yaml", R"({"namespace":"anything","kind":"ClusterRole","name":"view"})");
  EXPECT_NE(text(view.at("yaml")).find("kind: ClusterRole\n"), std::string::npos) << view;
  EXPECT_EQ(
      bj::serialize(engine.error("rbac.yaml", R"({"namespace":")" + ns.name() + R"(","kind":"role","name":"reader"})")),
      R"({"code":-32603,"message":"Failed to get RBAC YAML: unsupported RBAC kind \"role\""})");
  EXPECT_EQ(bj::serialize(
                engine.error("rbac.yaml", R"({"namespace":")" + ns.name() + R"(","kind":"RoleBinding","name":"x"})")),
            R"({"code":"K8S_NOT_FOUND","message":"Failed to get RBAC YAML: failed to get RoleBinding x: )"
            R"(rolebindings.rbac.authorization.k8s.io \"x\" not found"})");
}

TEST_F(Access, RestrictedUserGetsAPartialSnapshotThatSaysSo) {
  const auto ns = env().restricted_namespace();
  const std::string user = env().value("LUMAVANE_RESTRICTED_USER");
  EngineSession engine(env().kubeconfig_restricted());

  auto list = engine.result("rbac.list", R"({"namespace":")" + ns + R"("})");
  ASSERT_TRUE(list.is_object());
  EXPECT_TRUE(row_of(list, "Role", ns, "lumavane-restricted-reader")) << list;
  EXPECT_TRUE(row_of(list, "RoleBinding", ns, "lumavane-restricted-reader")) << list;
  for (const auto& row : list.at("items").as_array()) EXPECT_EQ(member(row, "namespace"), ns) << row;
  EXPECT_EQ(bj::serialize(list.at("failures")),
            R"([{"kind":"ClusterRole","error":"failed to list cluster roles: clusterroles.rbac.authorization.k8s.io )"
            R"(is forbidden: User \")" +
                user +
                R"(\" cannot list resource \"clusterroles\" in API group \"rbac.authorization.k8s.io\" at the )"
                R"(cluster scope"},{"kind":"ClusterRoleBinding","error":"failed to list cluster role bindings: )"
                R"(clusterrolebindings.rbac.authorization.k8s.io is forbidden: User \")" +
                user +
                R"(\" cannot list resource \"clusterrolebindings\" in API group \"rbac.authorization.k8s.io\" at )"
                R"(the cluster scope"}])");

  // Nothing readable at all (roles of every namespace are refused too): a
  // failure naming each list.
  auto none = engine.error("rbac.list", R"({"namespace":"all"})");
  EXPECT_EQ(none.at("code"), "K8S_FORBIDDEN");
  const auto message = text(none.at("message"));
  EXPECT_EQ(message.find("Failed to list RBAC resources: failed to list roles: "), 0u) << message;
  for (const char* part : {"; failed to list cluster roles: ", "; failed to list role bindings: ",
                           "; failed to list cluster role bindings: "}) {
    EXPECT_NE(message.find(part), std::string::npos) << message;
  }
  // Service accounts stay refused.
  EXPECT_EQ(engine.error("serviceaccounts.list", R"({"namespace":")" + ns + R"("})").at("code"), "K8S_FORBIDDEN");
}

}  // namespace
}  // namespace lumavane::access_it
