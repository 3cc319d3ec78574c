// Rule and binding-subject matching against the API server's own RBAC
// authorizer: each row names a grant, a subject and an operation, and the
// expected answer must be the one the server gives to a SubjectAccessReview
// and the one the engine reaches from the RBAC objects alone.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "permission_calls.hpp"

namespace lumavane::workloads_it {
namespace {

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// A Role holding `rule` alone, bound to the service account `account`.
struct Grant {
  const char* account;
  const char* rule;
};

const Grant kGrants[] = {
    {"scale-any", "{apiGroups: [apps], resources: ['*/scale'], verbs: [update]}"},
    {"status-any", "{apiGroups: [apps], resources: ['*/status'], verbs: [get]}"},
    {"pods-star", "{apiGroups: [''], resources: ['pods/*'], verbs: [get]}"},
    {"name-star", "{apiGroups: [''], resources: [configmaps], resourceNames: ['*'], verbs: [get]}"},
    {"named", "{apiGroups: [''], resources: [configmaps], resourceNames: [settings], verbs: [get]}"},
    {"any-verb", "{apiGroups: [''], resources: [pods], verbs: ['*']}"},
    {"apps-all", "{apiGroups: [apps], resources: ['*'], verbs: [get]}"},
    {"any-group", "{apiGroups: ['*'], resources: [deployments], verbs: [list]}"},
};

std::string role_and_binding(const std::string& name, const std::string& rule, const std::string& subject) {
  return "---\napiVersion: rbac.authorization.k8s.io/v1\nkind: Role\nmetadata: {name: " + name + "}\nrules: [" + rule +
         "]\n---\napiVersion: rbac.authorization.k8s.io/v1\nkind: RoleBinding\nmetadata: {name: " + name +
         "}\nroleRef: {apiGroup: rbac.authorization.k8s.io, kind: Role, name: " + name + "}\nsubjects: [" + subject +
         "]\n";
}

std::string manifest(const std::string& ns, const std::string& paths_role) {
  std::string out;
  for (const auto& g : kGrants)
    out += role_and_binding(g.account, g.rule,
                            "{kind: ServiceAccount, name: " + std::string(g.account) + ", namespace: " + ns + "}");
  // An account named without a namespace is one of the binding's.
  out += role_and_binding("bare", "{apiGroups: [''], resources: [configmaps], verbs: [get]}",
                          "{kind: ServiceAccount, name: bare}");
  out += role_and_binding("authenticated", "{apiGroups: [''], resources: [secrets], verbs: [list]}",
                          "{kind: Group, apiGroup: rbac.authorization.k8s.io, name: 'system:authenticated'}");
  out += role_and_binding("unauthenticated", "{apiGroups: [''], resources: [services], verbs: [list]}",
                          "{kind: Group, apiGroup: rbac.authorization.k8s.io, name: 'system:unauthenticated'}");
  out += role_and_binding("team", "{apiGroups: [''], resources: [endpoints], verbs: [list]}",
                          "{kind: Group, apiGroup: rbac.authorization.k8s.io, name: lumavane-perm-team}");
  // Paths are granted cluster-wide only: the same cluster role bound in the
  // namespace grants none.
  out +=
      "---\napiVersion: rbac.authorization.k8s.io/v1\nkind: RoleBinding\nmetadata: {name: paths-here}\n"
      "roleRef: {apiGroup: rbac.authorization.k8s.io, kind: ClusterRole, name: " +
      paths_role + "}\nsubjects: [{kind: ServiceAccount, name: paths-here, namespace: " + ns + "}]\n";
  return out;
}

std::string cluster_manifest(const std::string& ns, const std::string& paths_role) {
  return "apiVersion: rbac.authorization.k8s.io/v1\nkind: ClusterRole\nmetadata: {name: " + paths_role +
         "}\nrules: [{nonResourceURLs: ['/lumavane-probe/*', /exact], verbs: [get]}]\n"
         "---\napiVersion: rbac.authorization.k8s.io/v1\nkind: ClusterRoleBinding\nmetadata: {name: " +
         paths_role + "}\nroleRef: {apiGroup: rbac.authorization.k8s.io, kind: ClusterRole, name: " + paths_role +
         "}\nsubjects: [{kind: ServiceAccount, name: paths, namespace: " + ns + "}]\n";
}

bj::object account(const std::string& name, const std::string& ns) {
  return {{"kind", "ServiceAccount"}, {"name", name}, {"namespace", ns}};
}
bj::object user(const std::string& name, bj::array groups = {}) {
  return {{"kind", "User"}, {"name", name}, {"groups", std::move(groups)}};
}
bj::object group(const std::string& name) { return {{"kind", "Group"}, {"name", name}}; }

struct Row {
  const char* name;
  bj::object subject;
  bj::object operation;
  bool allowed;
};

class RuleMatching : public ::testing::Test {
 protected:
  void SetUp() override { LUMAVANE_REQUIRE_CLUSTER(); }
};

TEST_F(RuleMatching, EveryRowIsTheAuthorizersAnswer) {
  Kubectl kubectl(env().kubeconfig_admin());
  TestNamespace ns(kubectl, "perm-it-rules-" + run_suffix());
  const std::string& n = ns.name();
  const std::string paths_role = "lumavane-" + n + "-paths";
  struct ClusterObjects {
    Kubectl& k;
    std::string name;
    ~ClusterObjects() { k("delete clusterrolebinding,clusterrole " + shell_quote(name) + " --ignore-not-found"); }
  } cleanup{kubectl, paths_role};
  auto applied = kubectl.apply(n, manifest(n, paths_role));
  ASSERT_EQ(applied.status, 0) << applied.out;
  applied = kubectl.apply("default", cluster_manifest(n, paths_role));
  ASSERT_EQ(applied.status, 0) << applied.out;

  const auto sa = [&](const char* name) { return account(name, n); };
  const std::vector<Row> rows = {
      {"*/scale grants deployments/scale", sa("scale-any"),
       resource_op(n, "update", "apps", "deployments", "scale", "web"), true},
      {"*/scale grants replicasets/scale", sa("scale-any"), resource_op(n, "update", "apps", "replicasets", "scale"),
       true},
      {"*/scale is not the deployment", sa("scale-any"), resource_op(n, "update", "apps", "deployments", "", "web"),
       false},
      {"*/scale is not status", sa("scale-any"), resource_op(n, "update", "apps", "deployments", "status"), false},
      {"*/scale keeps to its group", sa("scale-any"), resource_op(n, "update", "", "replicationcontrollers", "scale"),
       false},
      {"*/status grants statefulsets/status", sa("status-any"), resource_op(n, "get", "apps", "statefulsets", "status"),
       true},
      {"*/status is not the resource", sa("status-any"), resource_op(n, "get", "apps", "deployments"), false},
      {"pods/* is no log", sa("pods-star"), resource_op(n, "get", "", "pods", "log", "web-0"), false},
      {"pods/* is no status", sa("pods-star"), resource_op(n, "get", "", "pods", "status"), false},
      {"pods/* is not pods", sa("pods-star"), resource_op(n, "get", "", "pods"), false},
      {"a name * is no wildcard", sa("name-star"), resource_op(n, "get", "", "configmaps", "", "settings"), false},
      {"a name * is no list", sa("name-star"), resource_op(n, "list", "", "configmaps"), false},
      {"a listed name", sa("named"), resource_op(n, "get", "", "configmaps", "", "settings"), true},
      {"another name", sa("named"), resource_op(n, "get", "", "configmaps", "", "other"), false},
      {"no name where names are listed", sa("named"), resource_op(n, "get", "", "configmaps"), false},
      {"verb * grants delete", sa("any-verb"), resource_op(n, "delete", "", "pods", "", "web-0"), true},
      {"verb * grants no sub-resource", sa("any-verb"), resource_op(n, "get", "", "pods", "log"), false},
      {"resource * grants sub-resources", sa("apps-all"), resource_op(n, "get", "apps", "deployments", "status"), true},
      {"resource * keeps to its group", sa("apps-all"), resource_op(n, "get", "", "pods"), false},
      {"group * grants any group", sa("any-group"), resource_op(n, "list", "extensions", "deployments"), true},
      {"group * keeps the verb", sa("any-group"), resource_op(n, "get", "apps", "deployments"), false},
      {"bound elsewhere", sa("named"), resource_op("default", "get", "", "configmaps", "", "settings"), false},
      {"a path below a prefix", sa("paths"), url_op("get", "/lumavane-probe/a/b"), true},
      {"the prefix without its slash", sa("paths"), url_op("get", "/lumavane-probe"), false},
      {"an exact path", sa("paths"), url_op("get", "/exact"), true},
      {"below an exact path", sa("paths"), url_op("get", "/exact/more"), false},
      {"a path with another verb", sa("paths"), url_op("post", "/lumavane-probe/a"), false},
      {"a path through a role binding", sa("paths-here"), url_op("get", "/exact", n), false},
      {"an account without namespace in a role binding", sa("bare"), resource_op(n, "get", "", "configmaps"), true},
      {"that account's name in another namespace", account("bare", "default"), resource_op(n, "get", "", "configmaps"),
       false},
      {"the account's user name", user("system:serviceaccount:" + n + ":bare"), resource_op(n, "get", "", "configmaps"),
       true},
      {"any authenticated user", user("someone"), resource_op(n, "list", "", "secrets"), true},
      {"anonymous is not authenticated", user("system:anonymous"), resource_op(n, "list", "", "secrets"), false},
      {"anonymous is unauthenticated", user("system:anonymous"), resource_op(n, "list", "", "services"), true},
      {"a user is not unauthenticated", user("someone"), resource_op(n, "list", "", "services"), false},
      {"a member of the group", user("bob", {"lumavane-perm-team"}), resource_op(n, "list", "", "endpoints"), true},
      {"a group named * is not every group", user("bob", {"*"}), resource_op(n, "list", "", "endpoints"), false},
      {"the group itself", group("lumavane-perm-team"), resource_op(n, "list", "", "endpoints"), true},
      {"the group * itself", group("*"), resource_op(n, "list", "", "endpoints"), false},
  };

  EngineSession engine(env().kubeconfig_admin());
  const auto server_allows = [&](const Row& r) {
    auto d = explain(engine, r.subject, r.operation);
    return d.contains("sar") && d.at("sar").at("allowed").as_bool();
  };
  // The authorizer sees new objects a moment after they are stored; until
  // then only a grant can be missing, so wait for every expected grant.
  ASSERT_TRUE(eventually([&] {
    for (const auto& r : rows) {
      if (r.allowed && !server_allows(r)) return false;
    }
    return true;
  })) << "some expected grant never reached the authorizer";

  for (const auto& r : rows) {
    auto d = explain(engine, r.subject, r.operation);
    ASSERT_TRUE(d.contains("sar")) << r.name << ": " << bj::serialize(d);
    EXPECT_EQ(d.at("sar").at("allowed").as_bool(), r.allowed) << r.name << ": the server says otherwise";
    EXPECT_EQ(d.at("allowed").as_bool(), r.allowed) << r.name << ": " << bj::serialize(d);
    // The local reading agreed: the review changed nothing.
    const auto reason = text(d.at("reason"));
    EXPECT_TRUE(reason != "sar_denied" && reason != "sar_allowed") << r.name << ": " << bj::serialize(d);
    EXPECT_EQ(d.at("matchedRules").as_array().empty(), !r.allowed) << r.name;
  }

  // The anonymous rows ask about the groups the engine gives system:anonymous;
  // a request without credentials shows they are the ones it really has.
  const auto anonymous_get = [&](const std::string& path) {
    return run("curl -s -o /dev/null -w '%{http_code}' --max-time 10 --cacert " + shell_quote(env().ca_file()) + " " +
               shell_quote(env().server() + path))
        .out;
  };
  EXPECT_EQ(anonymous_get("/api/v1/namespaces/" + n + "/secrets"), "403");
  EXPECT_EQ(anonymous_get("/api/v1/namespaces/" + n + "/services"), "200");
}

}  // namespace
}  // namespace lumavane::workloads_it
