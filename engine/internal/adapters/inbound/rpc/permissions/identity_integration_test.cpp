// Who each identity of the test cluster is and what it may do, as the
// engine tells it and as kubectl tells it for the same credentials: the
// connection diagnosis' cluster-admin check, an explanation for the current
// user given without its groups, and one for a subject whose bindings the
// engine may not read.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "permission_calls.hpp"

namespace lumavane::workloads_it {
namespace {

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

bool has(const bj::value& list, const std::string& entry) {
  if (!list.is_array()) return false;
  for (const auto& v : list.as_array()) {
    if (text(v) == entry) return true;
  }
  return false;
}

bool any_starts_with(const bj::value& list, const std::string& prefix) {
  if (!list.is_array()) return false;
  for (const auto& v : list.as_array()) {
    if (text(v).starts_with(prefix)) return true;
  }
  return false;
}

struct Identity {
  const char* name;
  std::string kubeconfig;
};

std::vector<Identity> identities() {
  return {{"admin", env().kubeconfig_admin()},
          {"restricted", env().kubeconfig_restricted()},
          {"token", env().kubeconfig_token()},
          {"view", env().kubeconfig_view()}};
}

class Identities : public ::testing::Test {
 protected:
  void SetUp() override { LUMAVANE_REQUIRE_CLUSTER(); }
};

// Cluster admin is every verb on every resource of every group; the view
// role lists namespaces and is none.
TEST_F(Identities, TheDiagnosisNamesClusterAdminAsTheServerAnswersIt) {
  int admins = 0;
  for (const auto& id : identities()) {
    ASSERT_FALSE(id.kubeconfig.empty()) << id.name;
    const Kubectl as(id.kubeconfig);
    const auto admin = can_i(as, "'*' '*.*' --all-namespaces");
    const auto lister = can_i(as, "list namespaces");
    ASSERT_TRUE(admin && lister) << id.name;
    admins += *admin ? 1 : 0;

    EngineSession engine(id.kubeconfig);
    auto r = engine.result("clusters.diagnose", "");
    ASSERT_TRUE(r.is_object()) << id.name;
    EXPECT_EQ(text(r.at("status")), "connected") << id.name << ": " << bj::serialize(r);
    const auto& rbac = r.at("stages").at("rbac");
    const auto& details = rbac.at("details");
    EXPECT_EQ(details.at("clusterAdmin"), bj::value(*admin)) << id.name << ": " << bj::serialize(rbac);
    EXPECT_EQ(details.at("listNamespaces"), bj::value(*lister)) << id.name << ": " << bj::serialize(rbac);
    const char* message = *admin    ? "Cluster-admin permissions verified"
                          : *lister ? "Not cluster-admin; namespaces may be listed cluster-wide"
                                    : "Namespace-scoped permissions verified";
    EXPECT_EQ(text(rbac.at("message")), message) << id.name;
  }
  EXPECT_EQ(admins, 1) << "only the admin identity is cluster admin";
}

// The restricted user asks about itself without its groups: the server
// answers for it as it is, and the role bindings it may read in its
// namespace show the path, or the binding whose role lacks the rule.
TEST_F(Identities, TheCurrentUserWithoutItsGroupsGetsTheServersAnswer) {
  const std::string home = env().restricted_namespace();
  const std::string user = env().value("LUMAVANE_RESTRICTED_USER");
  EngineSession engine(env().kubeconfig_restricted());
  const Kubectl as(env().kubeconfig_restricted());
  const bj::object self{{"kind", "User"}, {"name", user}};
  struct Case {
    const char* name;
    bj::object operation;
    std::string can_i;
  } cases[] = {
      {"list pods at home", resource_op(home, "list", "", "pods"), "list pods -n " + home},
      {"get deployments at home", resource_op(home, "get", "apps", "deployments"), "get deployments.apps -n " + home},
      {"get secrets at home", resource_op(home, "get", "", "secrets"), "get secrets -n " + home},
      {"create pods at home", resource_op(home, "create", "", "pods"), "create pods -n " + home},
      {"list pods elsewhere", resource_op("default", "list", "", "pods"), "list pods -n default"},
      {"list nodes", resource_op("", "list", "", "nodes"), "list nodes"},
  };
  for (const auto& c : cases) {
    const auto want = can_i(as, c.can_i);
    ASSERT_TRUE(want) << c.name;
    auto d = explain(engine, self, c.operation);
    ASSERT_TRUE(d.contains("allowed")) << c.name << ": " << bj::serialize(d);
    EXPECT_EQ(d.at("allowed"), bj::value(*want)) << c.name << ": " << bj::serialize(d);
    ASSERT_TRUE(d.contains("sar")) << c.name;
    EXPECT_EQ(text(d.at("sar").at("kind")), "SelfSubjectAccessReview") << c.name;
    // Bindings it could not read are never said to be missing.
    if (text(d.at("reason")) == "no_subject_binding") {
      EXPECT_NE(text(d.at("summary")).find(" that could be read "), std::string::npos)
          << c.name << ": " << bj::serialize(d);
    }
  }

  // Bound in its namespace, by a role without the rule.
  auto secrets = explain(engine, self, resource_op(home, "get", "", "secrets"));
  EXPECT_EQ(text(secrets["reason"]), "no_matching_rule") << bj::serialize(secrets);
  EXPECT_NE(text(secrets["summary"]).find("RoleBinding lumavane-restricted-reader (Role lumavane-restricted-reader)"),
            std::string::npos)
      << text(secrets["summary"]);
  ASSERT_TRUE(secrets.contains("missingRule")) << bj::serialize(secrets);
  EXPECT_EQ(secrets.at("missingRule").at("resources"), bj::array{"secrets"});
  EXPECT_EQ(secrets.at("missingRule").at("verbs"), bj::array{"get"});
  EXPECT_TRUE(any_starts_with(secrets.at("warnings"),
                              "Could not list RoleBindings cluster-wide, so only those of "
                              "namespace \"" +
                                  home + "\" were read: "))
      << bj::serialize(secrets.at("warnings"));

  // The view service account asks about itself, as an account and by its user name.
  EngineSession viewer(env().kubeconfig_view());
  const Kubectl as_view(env().kubeconfig_view());
  const bj::object account{{"kind", "ServiceAccount"}, {"name", "lumavane-view"}, {"namespace", "lumavane-identities"}};
  const bj::object by_name{{"kind", "User"}, {"name", env().value("LUMAVANE_VIEW_USER")}};
  for (const auto& subject : {account, by_name}) {
    for (const auto& [question, operation] :
         {std::pair{std::string("list pods -n default"), resource_op("default", "list", "", "pods")},
          std::pair{std::string("get secrets -n default"), resource_op("default", "get", "", "secrets")},
          std::pair{std::string("delete deployments.apps -n default"),
                    resource_op("default", "delete", "apps", "deployments")}}) {
      const auto want = can_i(as_view, question);
      ASSERT_TRUE(want) << question;
      auto d = explain(viewer, subject, operation);
      EXPECT_EQ(d["allowed"], bj::value(*want)) << question << ": " << bj::serialize(d);
      ASSERT_TRUE(d.contains("sar")) << question;
      EXPECT_EQ(text(d.at("sar").at("kind")), "SelfSubjectAccessReview") << question;
    }
  }
}

// Someone else, asked about by identities that may neither read the
// bindings nor review others: no one can tell, and the answer says what was
// refused. The admin, who may, gets the server's answer.
TEST_F(Identities, ASubjectTheEngineCannotSeeIsNeitherAllowedNorDenied) {
  const std::string home = env().restricted_namespace();
  const bj::object someone{{"kind", "User"}, {"name", env().value("LUMAVANE_RESTRICTED_USER")}};
  const auto operation = resource_op(home, "get", "", "pods");

  const Kubectl as_admin(env().kubeconfig_admin());
  const auto truth = can_i(as_admin, "get pods -n " + home + " --as " + env().value("LUMAVANE_RESTRICTED_USER"));
  ASSERT_TRUE(truth);
  {
    EngineSession admin(env().kubeconfig_admin());
    auto d = explain(admin, someone, operation);
    EXPECT_EQ(d["allowed"], bj::value(*truth)) << bj::serialize(d);
  }

  for (const auto& [who, kubeconfig] :
       {std::pair{"view", env().kubeconfig_view()}, std::pair{"token", env().kubeconfig_token()}}) {
    const Kubectl as(kubeconfig);
    // What the engine would need, refused by the server to this identity.
    ASSERT_EQ(can_i(as, "list clusterrolebindings.rbac.authorization.k8s.io"), std::optional<bool>(false)) << who;
    ASSERT_EQ(can_i(as, "create subjectaccessreviews.authorization.k8s.io"), std::optional<bool>(false)) << who;
    EngineSession engine(kubeconfig);
    auto d = explain(engine, someone, operation);
    EXPECT_FALSE(d.contains("allowed")) << who << ": " << bj::serialize(d);
    EXPECT_EQ(text(d["reason"]), "cannot_read_rbac") << who;
    EXPECT_FALSE(d.contains("sar")) << who;
    const auto& refused = d["refused"];
    EXPECT_TRUE(any_starts_with(refused, "ClusterRoleBindings: ")) << who << ": " << bj::serialize(refused);
    EXPECT_TRUE(any_starts_with(refused, "SubjectAccessReview: ")) << who << ": " << bj::serialize(refused);
    EXPECT_FALSE(has(refused, "")) << who;
  }
}

}  // namespace
}  // namespace lumavane::workloads_it
