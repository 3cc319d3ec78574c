// The permissions methods through the real engine against the local test
// cluster: the engine's own RBAC evaluation against the API server's
// SubjectAccessReview for the same questions, the identity behind each kind
// of credential, and the warnings of a snapshot the user may not read whole.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "permission_calls.hpp"

namespace lumavane::workloads_it {
namespace {

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

struct Question {
  const char* name;
  bj::object operation;
};

bool has_warning_starting(const bj::value& warnings, const std::string& prefix) {
  if (!warnings.is_array()) return false;
  for (const auto& w : warnings.as_array()) {
    if (text(w).starts_with(prefix)) return true;
  }
  return false;
}

class Permissions : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  // Every question: the local answer and the server's agree, and the
  // decision carries the server's review.
  void expect_agreement(EngineSession& engine, const bj::object& subject, const std::vector<Question>& questions) {
    for (const auto& q : questions) {
      auto d = explain(engine, subject, q.operation);
      ASSERT_TRUE(d.contains("sar")) << q.name << ": " << bj::serialize(d);
      EXPECT_EQ(d.at("sar").at("allowed"), d.at("allowed")) << q.name << ": " << bj::serialize(d);
      EXPECT_EQ(d.at("sar").at("authoritative"), true) << q.name;
      const auto reason = text(d.at("reason"));
      EXPECT_TRUE(reason != "sar_denied" && reason != "sar_allowed") << q.name << ": " << bj::serialize(d);
      EXPECT_EQ(d.at("allowed").as_bool(), !d.at("matchedRules").as_array().empty()) << q.name;
    }
  }
  std::unique_ptr<Kubectl> kubectl_;
};

TEST_F(Permissions, TheRestrictedUserAsTheAPIServerSeesIt) {
  EngineSession engine(env().kubeconfig_admin());
  const std::string home = env().restricted_namespace();
  const bj::object restricted{
      {"kind", "User"}, {"name", env().value("LUMAVANE_RESTRICTED_USER")}, {"groups", bj::array{"lumavane-testers"}}};

  auto effective = engine.result("access.effective", bj::serialize(bj::object{{"subject", restricted}}));
  ASSERT_TRUE(effective.is_object());
  EXPECT_EQ(effective.at("subject").at("groups"), (bj::array{"lumavane-testers", "system:authenticated"}));
  bool home_listed = false;
  for (const auto& n : effective.at("namespaces").as_array()) {
    if (text(n.at("namespace")) == home) {
      home_listed = true;
      // The Role's verbs, with those the default cluster roles grant everyone.
      const auto& verbs = n.at("verbs").as_array();
      for (const char* verb : {"get", "list", "watch"})
        EXPECT_NE(std::find(verbs.begin(), verbs.end(), bj::value(verb)), verbs.end()) << verb;
      EXPECT_EQ(std::find(verbs.begin(), verbs.end(), bj::value("delete")), verbs.end());
    }
  }
  EXPECT_TRUE(home_listed) << bj::serialize(effective);
  bool binding_listed = false;
  for (const auto& b : effective.at("bindings").as_array())
    binding_listed = binding_listed || text(b.at("name")) == "lumavane-restricted-reader";
  EXPECT_TRUE(binding_listed);
  EXPECT_EQ(effective.at("warnings"), bj::array{}) << "the admin reads the whole snapshot";

  bj::object healthz{{"verb", "get"}, {"nonResourceURL", "/healthz"}};
  expect_agreement(
      engine, restricted,
      {
          {"get pods at home", resource_op(home, "get", "", "pods")},
          {"pod logs at home", resource_op(home, "get", "", "pods", "log", "web-0")},
          {"list deployments at home", resource_op(home, "list", "apps", "deployments")},
          {"watch role bindings at home", resource_op(home, "watch", "rbac.authorization.k8s.io", "rolebindings")},
          {"secrets at home", resource_op(home, "get", "", "secrets")},
          {"delete pods at home", resource_op(home, "delete", "", "pods")},
          {"exec at home", resource_op(home, "create", "", "pods", "exec")},
          {"pods elsewhere", resource_op("default", "list", "", "pods")},
          {"nodes", resource_op("", "list", "", "nodes")},
          {"cluster roles", resource_op("", "list", "rbac.authorization.k8s.io", "clusterroles")},
          {"self access reviews", resource_op("", "create", "authorization.k8s.io", "selfsubjectaccessreviews")},
          {"health", healthz},
      });

  auto elsewhere = explain(engine, restricted, resource_op("default", "list", "", "pods"));
  EXPECT_EQ(text(elsewhere["reason"]), "namespace_mismatch");
  EXPECT_EQ(text(elsewhere["summary"]),
            "A matching permission exists for User lumavane-restricted, but not in namespace \"default\". Check the "
            "RoleBinding namespace.");
}

TEST_F(Permissions, AServiceAccountAsTheAPIServerSeesIt) {
  TestNamespace ns(*kubectl_, "perm-it-sa-" + run_suffix());
  const std::string& n = ns.name();
  auto applied = kubectl_->apply(n, R"(apiVersion: v1
kind: ServiceAccount
metadata:
  name: builder
---
apiVersion: rbac.authorization.k8s.io/v1
kind: Role
metadata:
  name: builder
rules:
- apiGroups: [""]
  resources: [configmaps]
  verbs: [get, list]
- apiGroups: [""]
  resources: [secrets]
  resourceNames: [app-token]
  verbs: [get]
- apiGroups: [apps]
  resources: [deployments/scale]
  verbs: [update]
- apiGroups: [""]
  resources: [pods/*]
  verbs: [get]
- apiGroups: [apps]
  resources: ["*/status"]
  verbs: [get]
---
apiVersion: rbac.authorization.k8s.io/v1
kind: RoleBinding
metadata:
  name: builder
roleRef:
  apiGroup: rbac.authorization.k8s.io
  kind: Role
  name: builder
subjects:
- kind: ServiceAccount
  name: builder
  namespace: )" + n + "\n");
  ASSERT_EQ(applied.status, 0) << applied.out;
  // The API server's authorizer sees new bindings a moment after they are stored.
  ASSERT_TRUE(eventually([&] {
    return (*kubectl_)("auth can-i list configmaps -n " + shell_quote(n) + " --as=system:serviceaccount:" + n +
                       ":builder")
        .out.starts_with("yes");
  }));

  EngineSession engine(env().kubeconfig_admin());
  const bj::object sa{{"kind", "ServiceAccount"}, {"name", "builder"}, {"namespace", n}};
  auto effective = engine.result("access.effective", bj::serialize(bj::object{{"subject", sa}}));
  ASSERT_TRUE(effective.is_object());
  EXPECT_EQ(effective.at("subject").at("groups"),
            (bj::array{"system:serviceaccounts", "system:serviceaccounts:" + n, "system:authenticated"}));
  std::size_t own_rules = 0;
  for (const auto& r : effective.at("namespaceRules").as_array()) {
    if (text(r.at("bindingName")) == "builder") {
      EXPECT_EQ(text(r.at("namespace")), n);
      EXPECT_EQ(r.at("ruleIndex").as_int64(), static_cast<std::int64_t>(own_rules));
      ++own_rules;
    }
  }
  EXPECT_EQ(own_rules, 5u);

  expect_agreement(engine, sa,
                   {
                       {"list config maps", resource_op(n, "list", "", "configmaps")},
                       {"config maps elsewhere", resource_op("default", "list", "", "configmaps")},
                       {"delete config maps", resource_op(n, "delete", "", "configmaps")},
                       {"the named secret", resource_op(n, "get", "", "secrets", "", "app-token")},
                       {"another secret", resource_op(n, "get", "", "secrets", "", "db-password")},
                       {"scale deployments", resource_op(n, "update", "apps", "deployments", "scale", "web")},
                       {"deployments themselves", resource_op(n, "update", "apps", "deployments", "", "web")},
                       {"pods themselves", resource_op(n, "get", "", "pods")},
                       {"pods/* is no log", resource_op(n, "get", "", "pods", "log")},
                       {"*/status of deployments", resource_op(n, "get", "apps", "deployments", "status")},
                   });
}

TEST_F(Permissions, CurrentIdentityOfEachKindOfCredential) {
  EngineSession engine(env().kubeconfig_all());
  struct Case {
    const char* context;
    std::string user;
    const char* group;
  } cases[] = {
      {"lumavane-admin", env().value("LUMAVANE_ADMIN_USER"), "system:masters"},
      {"lumavane-restricted", env().value("LUMAVANE_RESTRICTED_USER"), "lumavane-testers"},
      {"lumavane-token", env().value("LUMAVANE_TOKEN_USER"), "system:authenticated"},
      {"lumavane-exec", env().value("LUMAVANE_EXEC_USER"), "system:authenticated"},
  };
  for (const auto& c : cases) {
    auto id = engine.result("access.currentIdentity", bj::serialize(bj::object{{"contextName", c.context}}));
    ASSERT_TRUE(id.is_object()) << c.context;
    EXPECT_EQ(text(id.at("kind")), "User") << c.context;
    EXPECT_EQ(text(id.at("name")), c.user) << c.context;
    EXPECT_FALSE(id.as_object().contains("namespace")) << c.context;
    bool in_group = false;
    for (const auto& g : id.at("groups").as_array()) in_group = in_group || text(g) == c.group;
    EXPECT_TRUE(in_group) << c.context << ": " << bj::serialize(id);
  }
  // No params: the current context, the admin.
  auto current = engine.result("access.currentIdentity", "");
  ASSERT_TRUE(current.is_object());
  EXPECT_EQ(text(current.at("name")), env().value("LUMAVANE_ADMIN_USER"));
}

// A namespace-scoped user may read no RBAC objects cluster-wide and may not
// review others; asking about itself, the server answers with its own
// reviews, and kubectl's "auth can-i" as the same user is the oracle.
TEST_F(Permissions, TheRestrictedUsersOwnAccessIsTheServersAnswer) {
  EngineSession engine(env().kubeconfig_restricted());
  const std::string home = env().restricted_namespace();
  const bj::object self{
      {"kind", "User"}, {"name", env().value("LUMAVANE_RESTRICTED_USER")}, {"groups", bj::array{"lumavane-testers"}}};
  auto effective = engine.result("access.effective", bj::serialize(bj::object{{"subject", self}, {"namespace", home}}));
  ASSERT_TRUE(effective.is_object());
  const auto& warnings = effective.at("warnings");
  for (const char* kind : {"ClusterRoles", "ClusterRoleBindings"}) {
    EXPECT_TRUE(
        has_warning_starting(warnings, std::string("Could not list ") + kind + ", so this answer may be incomplete: "))
        << kind << ": " << bj::serialize(warnings);
  }
  // Roles and bindings refused cluster-wide are read in its namespace, as
  // kubectl may read them there.
  const Kubectl as_self(env().kubeconfig_restricted());
  auto there = as_self("get rolebindings -n " + shell_quote(home) + " -o name");
  ASSERT_EQ(there.status, 0) << there.out;
  ASSERT_NE(there.out.find("rolebinding.rbac.authorization.k8s.io/lumavane-restricted-reader"), std::string::npos)
      << there.out;
  for (const char* kind : {"Role", "RoleBinding"}) {
    EXPECT_TRUE(has_warning_starting(warnings, std::string("Could not list ") + kind +
                                                   "s cluster-wide, so only those of namespace \"" + home +
                                                   "\" were read: "))
        << kind << ": " << bj::serialize(warnings);
  }
  EXPECT_TRUE(has_warning_starting(warnings, "Could not list namespaces: ")) << bj::serialize(warnings);
  bool reader_bound = false;
  for (const auto& b : effective.at("bindings").as_array())
    reader_bound = reader_bound || text(b.at("name")) == "lumavane-restricted-reader";
  EXPECT_TRUE(reader_bound) << bj::serialize(effective.at("bindings"));
  bool home_listed = false;
  for (const auto& n : effective.at("namespaces").as_array())
    home_listed = home_listed || text(n.at("namespace")) == home;
  EXPECT_TRUE(home_listed) << bj::serialize(effective.at("namespaces"));
  // What the local snapshot could not show, the server reports.
  ASSERT_TRUE(effective.as_object().contains("serverRules")) << bj::serialize(effective);
  const auto& server = effective.at("serverRules");
  EXPECT_EQ(text(server.at("namespace")), home);
  EXPECT_EQ(server.at("incomplete"), false);
  bool pods_readable = false;
  for (const auto& r : server.at("rules").as_array()) {
    const auto& resources = r.at("resources").as_array();
    const auto& verbs = r.at("verbs").as_array();
    pods_readable =
        pods_readable || (std::find(resources.begin(), resources.end(), bj::value("pods")) != resources.end() &&
                          std::find(verbs.begin(), verbs.end(), bj::value("get")) != verbs.end());
  }
  EXPECT_TRUE(pods_readable) << bj::serialize(server);

  const Kubectl as_restricted(env().kubeconfig_restricted());
  struct Case {
    const char* name;
    bj::object operation;
    std::string can_i;  // the same question in kubectl's words
  } cases[] = {
      {"get pods at home", resource_op(home, "get", "", "pods"), "get pods -n " + home},
      {"pod logs at home", resource_op(home, "get", "", "pods", "log", "web-0"),
       "get pods/web-0 --subresource=log -n " + home},
      {"watch deployments at home", resource_op(home, "watch", "apps", "deployments"),
       "watch deployments.apps -n " + home},
      {"secrets at home", resource_op(home, "get", "", "secrets"), "get secrets -n " + home},
      {"delete pods at home", resource_op(home, "delete", "", "pods"), "delete pods -n " + home},
      {"exec at home", resource_op(home, "create", "", "pods", "exec"), "create pods --subresource=exec -n " + home},
      {"pods elsewhere", resource_op("default", "list", "", "pods"), "list pods -n default"},
      {"nodes", resource_op("", "list", "", "nodes"), "list nodes"},
      {"health", url_op("get", "/healthz"), "get /healthz"},
      {"metrics", url_op("get", "/metrics"), "get /metrics"},
  };
  int allowed = 0;
  for (const auto& c : cases) {
    auto d = explain(engine, self, c.operation);
    // The answer is the last line; warnings may come before it.
    const auto oracle = as_restricted("auth can-i " + c.can_i);
    const bool want = oracle.out.ends_with("\nyes\n") || oracle.out == "yes\n";
    ASSERT_TRUE(want || oracle.out.ends_with("no\n")) << c.name << ": " << oracle.out;
    allowed += want ? 1 : 0;
    EXPECT_EQ(d.at("allowed").as_bool(), want) << c.name << ": " << bj::serialize(d);
    ASSERT_TRUE(d.contains("sar")) << c.name << ": " << bj::serialize(d);
    EXPECT_EQ(text(d.at("sar").at("kind")), "SelfSubjectAccessReview") << c.name;
    EXPECT_EQ(d.at("sar").at("allowed").as_bool(), want) << c.name;
    EXPECT_FALSE(has_warning_starting(d.at("warnings"), "SubjectAccessReview could not be completed"))
        << c.name << ": " << bj::serialize(d.at("warnings"));
  }
  EXPECT_EQ(allowed, 4) << "the table's mix of granted and refused operations";

  // The role bindings the user may read in the namespace asked show the
  // granting path, which the server confirms.
  auto pods = explain(engine, self, resource_op(home, "get", "", "pods"));
  EXPECT_EQ(text(pods["reason"]), "allowed");
  EXPECT_EQ(
      text(pods["summary"]),
      "User lumavane-restricted can get pods via RoleBinding lumavane-restricted-reader in namespace " + home + ".");

  // Asking about someone else still needs the right to review others, and
  // without it and the cluster role bindings no one can tell.
  const bj::object other{{"kind", "User"}, {"name", "someone-else"}};
  auto d = explain(engine, other, resource_op(home, "get", "", "pods"));
  EXPECT_FALSE(d.contains("sar"));
  EXPECT_TRUE(has_warning_starting(d["warnings"], "SubjectAccessReview could not be completed: "))
      << bj::serialize(d["warnings"]);
  EXPECT_EQ(text(d["reason"]), "cannot_read_rbac") << bj::serialize(d);
  EXPECT_FALSE(d.contains("allowed")) << bj::serialize(d);
}

// The view identity may not read any binding; its denial is told from the
// rules the server reports for it, as kubectl's own answer agrees.
TEST_F(Permissions, TheViewIdentitysDenialNamesTheVerbsItHolds) {
  EngineSession engine(env().kubeconfig_view());
  const bj::object self{{"kind", "ServiceAccount"}, {"name", "lumavane-view"}, {"namespace", "lumavane-identities"}};
  const Kubectl as_view(env().kubeconfig_view());
  ASSERT_TRUE(as_view("auth can-i list clusterrolebindings").out.ends_with("no\n"));
  ASSERT_TRUE(as_view("auth can-i delete pods -n default").out.ends_with("no\n"));
  ASSERT_TRUE(as_view("auth can-i list pods -n default").out.ends_with("yes\n"));

  auto del = explain(engine, self, resource_op("default", "delete", "", "pods"));
  EXPECT_EQ(del.at("allowed"), false) << bj::serialize(del);
  EXPECT_EQ(text(del.at("reason")), "no_matching_rule") << bj::serialize(del);
  const auto summary = text(del.at("summary"));
  EXPECT_TRUE(
      summary.starts_with("ServiceAccount lumavane-identities/lumavane-view holds the rules the API server "
                          "reports in namespace \"default\", but none grants delete on pods. Its verbs on "
                          "pods there: get, list, watch."))
      << summary;

  auto list = explain(engine, self, resource_op("default", "list", "", "pods"));
  EXPECT_EQ(list.at("allowed"), true) << bj::serialize(list);
}

}  // namespace
}  // namespace lumavane::workloads_it
