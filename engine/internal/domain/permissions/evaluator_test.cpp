// The RBAC evaluator over hand-built snapshots.

#include "domain/permissions/evaluator.hpp"

#include <gtest/gtest.h>

namespace lumavane::domain::permissions {
namespace {

using Strings = std::vector<std::string>;

// Namespace and ClusterScoped keep their defaults here, so tests that need a scope set it on the
// returned value; AnEmptyOperationNamespaceMatchesOnlyClusterRules relies on getting neither. The
// group comes before the resource, and "" is the core group, so a swapped pair would still
// compile.
Operation resource_op(std::string verb, std::string group, std::string resource, std::string sub = "",
                      std::string name = "") {
  Operation op;
  op.Verb = std::move(verb);
  op.APIGroup = std::move(group);
  op.Resource = std::move(resource);
  op.Subresource = std::move(sub);
  op.ResourceName = std::move(name);
  return op;
}

// Only the verb and the path are filled. The resource fields stay empty, so a row using this
// exercises the path branch alone, and a test that wants to show a namespace makes no difference
// has to add one itself.
Operation url_op(std::string verb, std::string url) {
  Operation op;
  op.Verb = std::move(verb);
  op.NonResourceURL = std::move(url);
  return op;
}

// The rules are brace-initialised by position: verbs, API groups, resources, resource names,
// non-resource URLs. All five are string lists, so reordering the fields of Rule would still
// compile and quietly turn these rows into tests of something else.
TEST(MatchesRule, Table) {
  const Rule podsGet{{"get"}, {""}, {"pods"}, {}, {}};
  const Rule anyVerbPods{{"*"}, {""}, {"pods"}, {}, {}};
  // An empty group list is not the same as a list holding "". The first matches no group at all,
  // the second matches the core group, and two rows below pin that difference.
  const Rule noGroups{{"get"}, {}, {"pods"}, {}, {}};
  const Rule anyGroup{{"get"}, {"*"}, {"deployments"}, {}, {}};
  const Rule podsSubs{{"get"}, {""}, {"pods/*"}, {}, {}};
  const Rule podsLog{{"get"}, {""}, {"pods/log"}, {}, {}};
  const Rule everything{{"get"}, {""}, {"*"}, {}, {}};
  // Once a rule lists names, an operation without a name no longer matches. A get on "app-config"
  // passes, a get on "secret-config" fails, and so does a get that names no object.
  const Rule named{{"get"}, {""}, {"configmaps"}, {"app-config", "other"}, {}};
  const Rule anyName{{"get"}, {""}, {"configmaps"}, {"*"}, {}};
  const Rule urls{{"get"}, {}, {}, {}, {"/healthz", "/api/*"}};
  // Both trailing stars have to go, which leaves the prefix "/logs" and lets "/logsink/x" match.
  // Removing only one would leave "/logs*", which is no prefix of that path.
  const Rule stars{{"get"}, {}, {}, {}, {"/logs**"}};
  const Rule anyUrl{{"get"}, {}, {}, {}, {"*"}};
  // The group, resource and name here fit nothing in the "/metrics" operation, yet the row expects
  // a grant: for a path only the verbs and URLs of a rule count.
  const Rule urlAndPods{{"get"}, {"apps"}, {"pods"}, {"x"}, {"/metrics"}};
  // The part after the slash must equal the whole sub-resource. "rescale" ends in the same letters
  // but fails, and so does a resource called "scale" without a sub-resource. The group is still
  // checked, so apps deployments are refused by this core-group rule.
  const Rule starSub{{"get"}, {""}, {"*/scale"}, {}, {}};
  // An aggregated cluster role carries the rules of its sources, merged.
  const Rule aggregated{{"get", "list", "watch"}, {"", "apps"}, {"pods", "deployments"}, {}, {}};

  // The rule is held by reference, so the named rules above must stay alive as long as the table.
  // The operation is held by value because each row builds its own temporary.
  struct Case {
    const char* name;
    const Rule& rule;
    Operation op;
    bool want;
  } cases[] = {
      {"same verb", podsGet, resource_op("get", "", "pods"), true},
      {"other verb", podsGet, resource_op("list", "", "pods"), false},
      {"verbs are case-sensitive", podsGet, resource_op("GET", "", "pods"), false},
      {"any verb", anyVerbPods, resource_op("delete", "", "pods"), true},
      {"empty group list grants not even the core group", noGroups, resource_op("get", "", "pods"), false},
      {"empty group list grants no other group", noGroups, resource_op("get", "apps", "pods"), false},
      {"core group entry is not apps", podsGet, resource_op("get", "apps", "pods"), false},
      {"any group", anyGroup, resource_op("get", "apps", "deployments"), true},
      {"other resource", podsGet, resource_op("get", "", "services"), false},
      {"resource does not grant its sub-resource", podsGet, resource_op("get", "", "pods", "log"), false},
      {"pods/* grants no named sub-resource", podsSubs, resource_op("get", "", "pods", "log"), false},
      {"pods/* grants no other sub-resource", podsSubs, resource_op("get", "", "pods", "exec"), false},
      {"pods/* is not the resource", podsSubs, resource_op("get", "", "pods"), false},
      {"pods/* is the sub-resource literally named *", podsSubs, resource_op("get", "", "pods", "*"), true},
      {"exact sub-resource", podsLog, resource_op("get", "", "pods", "log"), true},
      {"exact sub-resource is not another", podsLog, resource_op("get", "", "pods", "exec"), false},
      {"any resource", everything, resource_op("get", "", "secrets"), true},
      {"any resource takes sub-resources", everything, resource_op("get", "", "pods", "log"), true},
      {"*/scale grants scale of any resource", starSub, resource_op("get", "", "replicationcontrollers", "scale"),
       true},
      {"*/scale still asks for the group", starSub, resource_op("get", "apps", "deployments", "scale"), false},
      {"*/scale is no other sub-resource", starSub, resource_op("get", "", "pods", "status"), false},
      {"*/scale is not a resource without sub-resource", starSub, resource_op("get", "", "scale"), false},
      {"*/scale is not a longer sub-resource", starSub, resource_op("get", "", "pods", "rescale"), false},
      {"named object", named, resource_op("get", "", "configmaps", "", "app-config"), true},
      {"other named object", named, resource_op("get", "", "configmaps", "", "secret-config"), false},
      {"names given but operation unnamed", named, resource_op("get", "", "configmaps"), false},
      {"no names grants any object", podsGet, resource_op("get", "", "pods", "", "web-0"), true},
      {"a name * is literal", anyName, resource_op("get", "", "configmaps", "", "whatever"), false},
      {"a name * grants the object named *", anyName, resource_op("get", "", "configmaps", "", "*"), true},
      {"exact URL", urls, url_op("get", "/healthz"), true},
      {"URL star is a prefix", urls, url_op("get", "/api/v1/pods"), true},
      {"URL prefix keeps its slash", urls, url_op("get", "/api"), false},
      {"URL prefix is not a longer segment", urls, url_op("get", "/apis/apps"), false},
      {"URL equal to the star entry", urls, url_op("get", "/api/*"), true},
      {"URL stars all trimmed", stars, url_op("get", "/logsink/x"), true},
      {"URL with another verb", urls, url_op("post", "/healthz"), false},
      {"any URL", anyUrl, url_op("get", "/anything/at/all"), true},
      {"URL ignores groups, resources and names", urlAndPods, url_op("get", "/metrics"), true},
      {"rule with no URLs grants none", podsGet, url_op("get", "/healthz"), false},
      {"aggregated rule, first source", aggregated, resource_op("watch", "", "pods"), true},
      {"aggregated rule, second source", aggregated, resource_op("list", "apps", "deployments"), true},
      {"aggregated rule does not add verbs", aggregated, resource_op("delete", "apps", "deployments"), false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed name
  // tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(MatchesRule(c.rule, c.op), c.want) << c.name;
}

// EffectiveGroups and AuthorizerIdentity are checked side by side because they differ for a group
// subject: "admins" alone has no effective groups, yet the authorizer sees it as a member of
// "admins", added once even if already listed. For alice, " devs ", "", "ops", "devs", "  " is
// trimmed, stripped of blanks and duplicates to devs, ops, and then gains system:authenticated.
// The anonymous user gains system:unauthenticated instead.
TEST(Subject, GroupsAndTheIdentityTheAuthorizerSees) {
  struct Case {
    Subject subject;
    Strings groups;
    std::string user;  // the authorizer's; a group has none
    Strings authorizerGroups;
  } cases[] = {
      {{"User", "alice", "", {}}, {"system:authenticated"}, "alice", {"system:authenticated"}},
      {{"User", "alice", "", {" devs ", "", "ops", "devs", "  "}},
       {"devs", "ops", "system:authenticated"},
       "alice",
       {"devs", "ops", "system:authenticated"}},
      {{"User", "system:anonymous", "", {}},
       {"system:unauthenticated"},
       "system:anonymous",
       {"system:unauthenticated"}},
      {{"ServiceAccount", "sa", "team", {}},
       {"system:serviceaccounts", "system:serviceaccounts:team", "system:authenticated"},
       "system:serviceaccount:team:sa",
       {"system:serviceaccounts", "system:serviceaccounts:team", "system:authenticated"}},
      {{"Group", "admins", "", {}}, {}, "", {"admins"}},
      {{"Group", "admins", "", {"x", "admins", "x"}}, {"x", "admins"}, "", {"x", "admins"}},
  };
  for (const auto& c : cases) {
    const auto who = c.subject.AuthorizerIdentity();
    EXPECT_EQ(c.subject.EffectiveGroups(), c.groups) << c.subject.Kind << " " << c.subject.Name;
    EXPECT_EQ(who.User, c.user) << c.subject.Kind << " " << c.subject.Name;
    EXPECT_EQ(who.Groups, c.authorizerGroups) << c.subject.Kind << " " << c.subject.Name;
  }
}

// The rows vary groups and kind around one user name to show that only the name decides. The group
// row matters most: its text equals the user's name, and it must still be refused.
TEST(Subject, IsTheReportedIdentity) {
  const Subject restricted{"User", "lumavane-restricted", "", {"lumavane-testers", "system:authenticated"}};
  // This identity has no kind and carries the full user name of a service account. A
  // ServiceAccount subject can match it only after its namespace and name are turned into that
  // same form, so "team" and "sa" match while "other" and "sa" do not.
  const Subject sa{"",
                   "system:serviceaccount:team:sa",
                   "",
                   {"system:serviceaccounts", "system:serviceaccounts:team", "system:authenticated"}};
  struct Case {
    const char* name;
    Subject subject;
    const Subject& identity;
    bool same;
  } cases[] = {
      {"as the identity was reported", restricted, restricted, true},
      {"the implicit group need not be listed",
       {"User", "lumavane-restricted", "", {"lumavane-testers"}},
       restricted,
       true},
      {"groups in another order",
       {"User", "lumavane-restricted", "", {"system:authenticated", "lumavane-testers"}},
       restricted,
       true},
      // The server answers for the user as it is, whatever groups were given.
      {"without its groups", {"User", "lumavane-restricted", "", {}}, restricted, true},
      {"a group more", {"User", "lumavane-restricted", "", {"lumavane-testers", "admins"}}, restricted, true},
      {"another name", {"User", "lumavane-admin", "", {"lumavane-testers"}}, restricted, false},
      {"a group of the same name", {"Group", "lumavane-restricted", "", {"lumavane-testers"}}, restricted, false},
      {"the service account behind the user name", {"ServiceAccount", "sa", "team", {}}, sa, true},
      {"the service account's user name itself", {"User", "system:serviceaccount:team:sa", "", {}}, sa, true},
      {"the account in another namespace", {"ServiceAccount", "sa", "other", {}}, sa, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIdentity(c.subject, c.identity), c.same) << c.name;
}

// Several tests derive exact counts, verb lists and summary texts from this rule. Adding a verb or
// a resource here changes, for example, the expected namespace verbs get, list and can turn
// denials into grants.
const Rule kReadPods{{"get", "list"}, {""}, {"pods"}, {}, {}};

// The empty third field is the namespace, which a cluster role does not have.
Role cluster_role(std::string name, std::vector<Rule> rules) { return {"ClusterRole", std::move(name), "", rules}; }
// The helper takes the namespace first, but Role stores the name before it. Both are strings, so
// the compiler would not notice if the order in the initialiser were swapped.
Role role(std::string ns, std::string name, std::vector<Rule> rules) {
  return {"Role", std::move(name), std::move(ns), rules};
}
// The role kind is fixed because in Kubernetes a ClusterRoleBinding can refer to nothing but a
// ClusterRole.
Binding crb(std::string name, std::string roleName, std::vector<BindingSubject> subjects) {
  return {"ClusterRoleBinding", std::move(name), "", "ClusterRole", std::move(roleName), std::move(subjects)};
}
// The role kind is a parameter because a RoleBinding may point at a Role of its own namespace or
// at a ClusterRole. In the second case the rules still hold only in the binding's namespace.
Binding rb(std::string ns, std::string name, std::string roleKind, std::string roleName,
           std::vector<BindingSubject> subjects) {
  return {"RoleBinding", std::move(name), std::move(ns), std::move(roleKind), std::move(roleName), std::move(subjects)};
}

// Subject matching is tested through BuildEffective: each row makes one binding with one subject
// and looks at whether that binding turns up in the result. Both directions matter, since a match
// too many would report access that the subject does not have.
TEST(BindingSubjects, WhoABindingNames) {
  const Subject sa{"ServiceAccount", "sa", "team", {}};
  // The same account as above, written as a plain user. A binding that names the ServiceAccount
  // must apply to it as well, since both spellings lead to one user name for the authorizer.
  const Subject saByName{"User", "system:serviceaccount:team:sa", "", {}};
  const Subject group{"Group", "admins", "", {}};
  const Subject user{"User", "alice", "", {"devs"}};
  // A group called "*" gets no wildcard meaning on either side: bob is not in "anything", but a
  // binding to the group "*" does reach him.
  const Subject wildcard{"User", "bob", "", {"*"}};
  const Subject anonymous{"User", "system:anonymous", "", {}};
  struct Case {
    const char* name;
    const Subject& subject;
    BindingSubject bound;
    bool applies;
    // Rows that leave this out get a cluster role binding. It matters for accounts bound without a
    // namespace, which take the namespace of the role binding: "sa" bound in "team" is team's
    // account, bound in "other" it is not, and in a cluster role binding there is no namespace to
    // take, so it matches nobody.
    const char* roleBindingNamespace = nullptr;  // else a cluster role binding
  } cases[] = {
      {"sa as user name", sa, {"User", "system:serviceaccount:team:sa", ""}, true},
      {"sa in all service accounts", sa, {"Group", "system:serviceaccounts", ""}, true},
      {"sa in its namespace's accounts", sa, {"Group", "system:serviceaccounts:team", ""}, true},
      {"sa authenticated", sa, {"Group", "system:authenticated", ""}, true},
      {"sa by name and namespace", sa, {"ServiceAccount", "sa", "team"}, true},
      {"sa in another namespace", sa, {"ServiceAccount", "sa", "other"}, false},
      {"sa as bare user name", sa, {"User", "sa", ""}, false},
      {"sa without namespace is one of the role binding's", sa, {"ServiceAccount", "sa", ""}, true, "team"},
      {"sa without namespace in another namespace's binding", sa, {"ServiceAccount", "sa", ""}, false, "other"},
      {"sa without namespace in a cluster role binding", sa, {"ServiceAccount", "sa", ""}, false},
      {"an explicit namespace outranks the binding's", sa, {"ServiceAccount", "sa", "other"}, false, "team"},
      {"the account's user name is the account", saByName, {"ServiceAccount", "sa", "team"}, true},
      {"group by its own name", group, {"Group", "admins", ""}, true},
      {"group is no user", group, {"User", "admins", ""}, false},
      {"group is not authenticated", group, {"Group", "system:authenticated", ""}, false},
      {"user by name", user, {"User", "alice", ""}, true},
      {"user names are case-sensitive", user, {"User", "Alice", ""}, false},
      {"user by listed group", user, {"Group", "devs", ""}, true},
      {"user is no service account", user, {"ServiceAccount", "alice", ""}, false, "team"},
      {"a group named * is only that group", wildcard, {"Group", "anything", ""}, false},
      {"a binding to group * names the group *", wildcard, {"Group", "*", ""}, true},
      {"anonymous is not authenticated", anonymous, {"Group", "system:authenticated", ""}, false},
      {"anonymous is unauthenticated", anonymous, {"Group", "system:unauthenticated", ""}, true},
      {"unknown subject kind", user, {"user", "alice", ""}, false},
  };
  for (const auto& c : cases) {
    // The role exists in every row and has a rule, so a binding absent from the result can only
    // mean that the subject did not match. With the role missing, BuildEffective would skip the
    // binding for that reason instead and the negative rows would prove nothing.
    Snapshot s{{cluster_role("reader", {kReadPods})}, {}, {}, {}};
    if (c.roleBindingNamespace) {
      s.Bindings.push_back(rb(c.roleBindingNamespace, "b", "ClusterRole", "reader", {c.bound}));
    } else {
      s.Bindings.push_back(crb("b", "reader", {c.bound}));
    }
    // The empty braces give a default time point; the generation time plays no part in these
    // checks.
    auto e = BuildEffective(c.subject, s, {});
    EXPECT_EQ(e.Bindings.size(), c.applies ? 1u : 0u) << c.name;
  }
}

// Alice is reached in three ways: by name cluster-wide, by name in "team", and in "lab" through
// the implicit system:authenticated group. The expected counts follow from those three bindings
// and the sizes of the roles behind them.
TEST(BuildEffective, ClusterAndNamespaceGrants) {
  // A fixed instant shows that the time is taken from the argument and not read from the clock.
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  const Subject alice{"User", "alice", "", {}};
  // The verbs are deliberately out of alphabetical order, which separates two results below: a
  // listed rule keeps "update", "get" as written, while the verbs of a namespace come out sorted.
  const Rule writeCm{{"update", "get"}, {""}, {"configmaps"}, {}, {}};
  // Two roles share the name "editor". The binding in "team" must resolve to team's role with its
  // configmap rule, not to the one in "other" that reads pods. Bob's binding to the same role must
  // add nothing for alice.
  const Snapshot s{
      {cluster_role("three", {kReadPods, writeCm, Rule{{"watch"}, {""}, {"events"}, {}, {}}}),
       role("team", "editor", {writeCm}), role("other", "editor", {kReadPods})},
      {crb("all-read", "three", {{"User", "alice", ""}}), rb("team", "edit", "Role", "editor", {{"User", "alice", ""}}),
       rb("team", "not-me", "Role", "editor", {{"User", "bob", ""}}),
       rb("lab", "via-cluster-role", "ClusterRole", "three", {{"Group", "system:authenticated", ""}})},
      {"default", "team"},
      {"Could not list namespaces: nope"}};
  auto e = BuildEffective(alice, s, now);
  EXPECT_EQ(e.GeneratedAt, now);
  EXPECT_EQ(e.Warnings, Strings{"Could not list namespaces: nope"});
  ASSERT_EQ(e.ClusterRules.size(), 3u);
  // The index is the rule's position inside its role, so the third rule of "three" has index 2.
  EXPECT_EQ(e.ClusterRules[2].RuleIndex, 2);
  EXPECT_EQ(e.ClusterRules[0].Scope, "cluster");
  EXPECT_EQ(e.ClusterRules[0].Namespace, "");
  ASSERT_EQ(e.NamespaceRules.size(), 4u);  // edit's one rule, then the cluster role's three in lab
  EXPECT_EQ(e.NamespaceRules[0].BindingName, "edit");
  EXPECT_EQ(e.NamespaceRules[0].Namespace, "team");
  EXPECT_EQ(e.NamespaceRules[0].Verbs, (Strings{"update", "get"}));
  // The scope follows the binding and not the role: a ClusterRole bound by a RoleBinding is
  // reported with scope "namespace" and the namespace of that binding.
  EXPECT_EQ(e.NamespaceRules[3].RoleKind, "ClusterRole");
  EXPECT_EQ(e.NamespaceRules[3].Scope, "namespace");
  EXPECT_EQ(e.NamespaceRules[3].Namespace, "lab");
  // Bob's binding is left out and the others keep the snapshot's order, which puts "edit" at index
  // 1.
  ASSERT_EQ(e.Bindings.size(), 3u);
  EXPECT_EQ(e.Bindings[1].Namespace, "team");
  // lab is known only from its binding; every namespace gets the cluster grant.
  ASSERT_EQ(e.Namespaces.size(), 3u);
  // Namespaces are sorted by name, so "lab" comes before "team" although the snapshot lists only
  // "default" and "team". "other" is absent because it occurs just as the home of a role, with no
  // binding there.
  EXPECT_EQ(e.Namespaces[0].Namespace, "default");
  EXPECT_TRUE(e.Namespaces[0].ClusterWide);
  // Only the three cluster-wide rules apply in "default". Their verbs, get and list, update and
  // get, and watch, merge into four distinct ones.
  EXPECT_EQ(e.Namespaces[0].RuleCount, 3);
  EXPECT_EQ(e.Namespaces[0].Verbs, (Strings{"get", "list", "update", "watch"}));
  EXPECT_EQ(e.Namespaces[1].Namespace, "lab");
  // Three cluster-wide rules plus the three bound in "lab" make six. It is the same role both
  // times, so the count is of grants and not of distinct rules. "team" gets 3 + 1 = 4 in the same
  // way.
  EXPECT_EQ(e.Namespaces[1].RuleCount, 6);
  EXPECT_EQ(e.Namespaces[2].Namespace, "team");
  EXPECT_EQ(e.Namespaces[2].RuleCount, 4);
}

// With no cluster-wide grant a namespace must earn its place through a rule. "default" has no
// binding and "other" is bound to a role without rules, so "team" is the only one left, although
// all three are in the snapshot.
TEST(BuildEffective, WithoutClusterGrantsOnlyBoundNamespacesAreListed) {
  const Subject alice{"User", "alice", "", {}};
  const Snapshot s{{role("team", "r", {kReadPods}), role("other", "empty", {})},
                   {rb("team", "b", "Role", "r", {{"User", "alice", ""}}),
                    rb("other", "b2", "Role", "empty", {{"User", "alice", ""}})},
                   {"default", "team", "other"},
                   {}};
  auto e = BuildEffective(alice, s, {});
  ASSERT_EQ(e.Namespaces.size(), 1u);
  EXPECT_EQ(e.Namespaces[0].Namespace, "team");
  EXPECT_FALSE(e.Namespaces[0].ClusterWide);
  EXPECT_EQ(e.Namespaces[0].Verbs, (Strings{"get", "list"}));
  // A role without rules still makes its binding evidence.
  EXPECT_EQ(e.Bindings.size(), 2u);
}

// Roles are looked up by kind, namespace and name together. A Role "r" in "other" and a
// ClusterRole "r" both exist, and neither may stand in for the missing Role "r" in "team", as that
// would report rights the cluster does not give.
TEST(BuildEffective, MissingRolesAreWarnedAndSkipped) {
  const Subject alice{"User", "alice", "", {}};
  const Snapshot s{{role("other", "r", {kReadPods}), cluster_role("r", {kReadPods})},
                   {rb("team", "b", "Role", "r", {{"User", "alice", ""}}), crb("c", "gone", {{"User", "alice", ""}})},
                   {"team"},
                   {"first"}};
  auto e = BuildEffective(alice, s, {});
  // The snapshot's own warnings come first, then one for each dangling binding in binding order.
  EXPECT_EQ(e.Warnings, (Strings{"first", "RoleBinding b references missing Role/r.",
                                 "ClusterRoleBinding c references missing ClusterRole/gone."}));
  EXPECT_TRUE(e.ClusterRules.empty());
  EXPECT_TRUE(e.NamespaceRules.empty());
  // A binding to a missing role is no evidence at all, unlike a binding to an existing role
  // without rules, which the previous test still expects in the list.
  EXPECT_TRUE(e.Bindings.empty());
  EXPECT_TRUE(e.Namespaces.empty());
}

// Each reason code is reached from one shared snapshot, and the summaries are compared word for
// word, so any change of wording has to be made here too. The codes are tried in an order: a grant
// that exists in the wrong scope gives "namespace_mismatch" even for a cluster-scoped request, and
// "cluster_scope_mismatch" is left for requests that no bound rule grants anywhere.
TEST(Explain, ReasonsAndSummaries) {
  const Subject alice{"User", "alice", "", {}};
  const Subject sa{"ServiceAccount", "builder", "ci", {}};
  const Subject nobody{"User", "nobody", "", {}};
  const Rule nodes{{"list"}, {""}, {"nodes"}, {}, {}};
  // The path rule sits in a cluster role that is bound twice: cluster-wide to the service account
  // and through a RoleBinding to alice. The same get on "/healthz" is therefore allowed for the
  // first and refused for the second.
  const Rule health{{"get"}, {}, {}, {}, {"/healthz"}};
  // The wildcard-verb rule in pod-reader is limited to the object "web-0". It is the reason alice
  // may delete that pod, while get on its log is still refused, because "pods" does not cover
  // "pods/log".
  const Snapshot s{
      {role("team", "pod-reader",
            {kReadPods, Rule{{"get"}, {""}, {"pods/*"}, {}, {}}, Rule{{"*"}, {""}, {"pods"}, {"web-0"}, {}}}),
       cluster_role("nodes", {nodes, health}),
       // An aggregated role as the controller leaves it: the sources' rules.
       cluster_role("monitoring", {Rule{{"get"}, {"monitoring.example"}, {"alerts"}, {}, {}},
                                   Rule{{"list"}, {"monitoring.example"}, {"rules"}, {}, {}}})},
      {rb("team", "read-pods", "Role", "pod-reader", {{"User", "alice", ""}}),
       crb("see-nodes", "nodes", {{"ServiceAccount", "builder", "ci"}}),
       crb("monitor", "monitoring", {{"Group", "system:serviceaccounts:ci", ""}}),
       rb("team", "health-in-team", "ClusterRole", "nodes", {{"User", "alice", ""}})},
      {"team", "ci"},
      {"snapshot warning"}};

  Operation webLogs = resource_op("get", "", "pods", "log", "web-0");
  webLogs.Namespace = "team";
  Operation podsTeam = resource_op("list", "", "pods");
  podsTeam.Namespace = "team";
  Operation deleteWeb = resource_op("delete", "", "pods", "", "web-0");
  deleteWeb.Namespace = "team";
  // Copied from the allowed request so that the namespace is the only difference between a grant
  // and a "namespace_mismatch".
  Operation podsElsewhere = podsTeam;
  podsElsewhere.Namespace = "prod";
  Operation podsClusterScoped = resource_op("list", "", "pods");
  podsClusterScoped.ClusterScoped = true;
  Operation secretsTeam = resource_op("get", "", "secrets");
  secretsTeam.Namespace = "team";
  Operation listNodes = resource_op("list", "", "nodes");
  listNodes.ClusterScoped = true;
  Operation deleteNodes = resource_op("delete", "", "nodes");
  deleteNodes.ClusterScoped = true;
  Operation rulesInCi = resource_op("list", "monitoring.example", "rules");
  rulesInCi.Namespace = "ci";
  // The namespace set here must have no effect: a path is answered at cluster scope, so the
  // RoleBinding in this very namespace does not help and the summary speaks of "cluster scope".
  Operation healthInTeam = url_op("get", "/healthz");
  healthInTeam.Namespace = "team";
  // The quotation mark inside the name checks that the summary escapes it; the text should hold
  // we\"ird between its own quotes.
  Operation quoteNs = resource_op("get", "", "secrets");
  quoteNs.Namespace = "we\"ird";

  struct Case {
    const char* name;
    const Subject& subject;
    Operation op;
    bool allowed;
    std::string reason;
    std::string summary;
    // For "namespace_mismatch" the numbers are 0 and 1: no rule applies, but the binding that
    // grants the operation elsewhere is still returned, so that a reader can see where the
    // permission lives.
    std::size_t rules, bindings;
  } cases[] = {
      {"allowed through a namespaced binding", alice, podsTeam, true, "allowed",
       "User alice can list pods via RoleBinding read-pods in namespace team.", 1, 1},
      {"pods/* grants no sub-resource", alice, webLogs, false, "no_matching_rule",
       "User alice has bindings, but no rule grants get on pods/log/web-0 in namespace \"team\". Its bindings that "
       "apply there: RoleBinding read-pods (Role pod-reader), RoleBinding health-in-team (ClusterRole nodes). "
       "Missing rule: {apiGroups: [\"\"], resources: [\"pods/log\"], resourceNames: [\"web-0\"], verbs: [\"get\"]}.",
       0, 0},
      {"named rule", alice, deleteWeb, true, "allowed",
       "User alice can delete pods/web-0 via RoleBinding read-pods in namespace team.", 1, 1},
      {"granted in another namespace", alice, podsElsewhere, false, "namespace_mismatch",
       "A matching permission exists for User alice, but not in namespace \"prod\". Check the RoleBinding "
       "namespace.",
       0, 1},
      {"cluster-scoped request granted only by a role binding", alice, podsClusterScoped, false, "namespace_mismatch",
       "A matching permission exists for User alice, but not in namespace \"cluster scope\". Check the RoleBinding "
       "namespace.",
       0, 1},
      {"no rule in the namespace", alice, secretsTeam, false, "no_matching_rule",
       "User alice has bindings, but no rule grants get on secrets in namespace \"team\". Its bindings that apply "
       "there: RoleBinding read-pods (Role pod-reader), RoleBinding health-in-team (ClusterRole nodes). Missing rule: "
       "{apiGroups: [\"\"], resources: [\"secrets\"], verbs: [\"get\"]}.",
       0, 0},
      {"the namespace is quoted", alice, quoteNs, false, "no_matching_rule",
       "User alice has bindings, but no rule grants get on secrets in namespace \"we\\\"ird\". None of its bindings "
       "applies there. Missing rule: {apiGroups: [\"\"], resources: [\"secrets\"], verbs: [\"get\"]}.",
       0, 0},
      {"cluster rule", sa, listNodes, true, "allowed",
       "ServiceAccount ci/builder can list nodes via ClusterRoleBinding see-nodes.", 1, 1},
      {"cluster-scoped and not granted", sa, deleteNodes, false, "cluster_scope_mismatch",
       "ServiceAccount ci/builder has bindings, but none grant delete for cluster-scoped nodes. Its cluster-wide "
       "bindings: ClusterRoleBinding see-nodes (ClusterRole nodes), ClusterRoleBinding monitor (ClusterRole "
       "monitoring). Missing rule: {apiGroups: [\"\"], resources: [\"nodes\"], verbs: [\"delete\"]}.",
       0, 0},
      {"aggregated role through a group", sa, rulesInCi, true, "allowed",
       "ServiceAccount ci/builder can list rules via ClusterRoleBinding monitor.", 1, 1},
      {"non-resource URL", sa, url_op("get", "/healthz"), true, "allowed",
       "ServiceAccount ci/builder can get /healthz via ClusterRoleBinding see-nodes.", 1, 1},
      {"a path is not granted through a role binding", alice, healthInTeam, false, "namespace_mismatch",
       "A matching permission exists for User alice, but not in namespace \"cluster scope\". Check the "
       "RoleBinding namespace.",
       0, 1},
      {"nobody is bound", nobody, podsTeam, false, "no_subject_binding",
       "No RoleBinding or ClusterRoleBinding grants permissions to User nobody.", 0, 0},
  };
  for (const auto& c : cases) {
    auto d = Explain(c.subject, c.op, s);
    // ASSERT guards the dereference on the next line, because Allowed is optional and may be
    // absent in a decision that could not be made. On failure it leaves the whole test, so later
    // rows are not run.
    ASSERT_TRUE(d.Allowed.has_value()) << c.name;
    EXPECT_EQ(*d.Allowed, c.allowed) << c.name;
    // What is denied names the rule a role would need.
    EXPECT_EQ(d.MissingRule.has_value(), !c.allowed) << c.name;
    EXPECT_EQ(d.Reason, c.reason) << c.name;
    EXPECT_EQ(d.Summary, c.summary) << c.name;
    EXPECT_EQ(d.MatchedRules.size(), c.rules) << c.name;
    EXPECT_EQ(d.MatchedBindings.size(), c.bindings) << c.name;
    EXPECT_FALSE(d.SAR.has_value()) << c.name;
    EXPECT_EQ(d.Warnings, Strings{"snapshot warning"}) << c.name;
  }
}

// The operation, get on core pods, fits all three rules: the first by name, the second by its
// wildcard group and resource, the third by its wildcard verb. Evaluation must not stop at the
// first hit, yet the one binding behind them must not be listed three times.
TEST(Explain, EveryMatchingRuleIsEvidenceAndItsBindingIsListedOnce) {
  const Subject alice{"User", "alice", "", {}};
  const Snapshot s{
      {role("team", "r", {kReadPods, Rule{{"get"}, {"*"}, {"*"}, {}, {}}, Rule{{"*"}, {""}, {"pods"}, {}, {}}})},
      {rb("team", "b", "Role", "r", {{"User", "alice", ""}})},
      {},
      {}};
  Operation op = resource_op("get", "", "pods");
  op.Namespace = "team";
  auto d = Explain(alice, op, s);
  ASSERT_EQ(d.MatchedRules.size(), 3u);
  EXPECT_EQ(d.MatchedRules[1].RuleIndex, 1);
  ASSERT_EQ(d.MatchedBindings.size(), 1u);
  EXPECT_EQ(d.MatchedBindings[0].Name, "b");
  EXPECT_EQ(d.MatchedBindings[0].Subjects.size(), 1u);
}

// Both the role and the binding have an empty namespace, which equals the empty namespace of the
// operation. Setting ClusterScoped on the same operation must turn the grant into a mismatch, so
// the flag decides and not merely the lack of a namespace.
TEST(Explain, AnEmptyOperationNamespaceMatchesOnlyClusterRules) {
  const Subject alice{"User", "alice", "", {}};
  const Snapshot s{{role("", "r", {kReadPods})}, {rb("", "b", "Role", "r", {{"User", "alice", ""}})}, {}, {}};
  // A role binding with no namespace (never seen from a real cluster) grants
  // only operations without a namespace that are not cluster-scoped.
  Operation op = resource_op("get", "", "pods");
  EXPECT_EQ(Explain(alice, op, s).Allowed, std::optional<bool>(true));
  op.ClusterScoped = true;
  EXPECT_EQ(Explain(alice, op, s).Reason, "namespace_mismatch");
}

// The suggested rule is checked by feeding it back into MatchesRule, so the text shown to a user
// and the evaluator cannot drift apart. An empty snapshot is enough, since the rule is derived
// from the operation alone.
TEST(Explain, TheMissingRuleIsWhatARoleWouldNeed) {
  const Subject nobody{"User", "nobody", "", {}};
  const Snapshot s{};
  Operation named = resource_op("get", "apps", "deployments", "scale", "web");
  named.Namespace = "team";
  auto d = Explain(nobody, named, s);
  ASSERT_TRUE(d.MissingRule.has_value());
  EXPECT_EQ(d.MissingRule->Verbs, Strings{"get"});
  EXPECT_EQ(d.MissingRule->APIGroups, Strings{"apps"});
  // Resource and sub-resource are joined with a slash, the form in which a role spells them.
  // "deployments" alone would not grant the scale sub-resource.
  EXPECT_EQ(d.MissingRule->Resources, Strings{"deployments/scale"});
  EXPECT_EQ(d.MissingRule->ResourceNames, Strings{"web"});
  // The rule it names grants the operation.
  EXPECT_TRUE(MatchesRule(*d.MissingRule, named));

  auto path = Explain(nobody, url_op("get", "/metrics"), s);
  ASSERT_TRUE(path.MissingRule.has_value());
  // For a path the rule carries the URL and no resources, in line with how the two kinds of
  // operation are matched.
  EXPECT_EQ(path.MissingRule->NonResourceURLs, Strings{"/metrics"});
  EXPECT_TRUE(path.MissingRule->Resources.empty());
  EXPECT_TRUE(MatchesRule(*path.MissingRule, url_op("get", "/metrics")));
}

// Seven bindings, b0 to b6, apply to the request. The summary names the first five, b0 to b4, and
// folds the rest into "and 2 more", which keeps the sentence readable for a subject with many
// bindings.
TEST(Explain, ItsBindingsAreNamedAtMostFive) {
  const Subject alice{"User", "alice", "", {}};
  Snapshot s;
  s.Roles.push_back(cluster_role("r", {kReadPods}));
  for (int i = 0; i < 7; ++i) s.Bindings.push_back(crb("b" + std::to_string(i), "r", {{"User", "alice", ""}}));
  // The role only reads pods, so deleting nodes is refused, and it is in a refusal that the
  // bindings are listed.
  Operation op = resource_op("delete", "", "nodes");
  op.ClusterScoped = true;
  auto d = Explain(alice, op, s);
  EXPECT_NE(d.Summary.find("ClusterRoleBinding b4 (ClusterRole r) and 2 more. Missing rule: "), std::string::npos)
      << d.Summary;
  // The first check would pass if b5 were mentioned elsewhere in the sentence; this one makes sure
  // that it is not.
  EXPECT_EQ(d.Summary.find("b5"), std::string::npos) << d.Summary;
}

// The wording "that could be read" may appear only when binding kinds are unread. An unread
// ClusterRole leaves the plain sentence in place, because it hides what a role contains and not
// whether alice is bound. The reason code stays the same either way.
TEST(Explain, BindingsThatCouldNotBeReadAreNotSaidToBeMissing) {
  const Subject alice{"User", "alice", "", {}};
  Operation inProd = resource_op("list", "", "pods");
  inProd.Namespace = "prod";
  // Alice is bound, but in "team" and to a role about configmaps, so a request for pods in "prod"
  // finds a binding that does not apply there. That leads to the "no_matching_rule" text instead
  // of the one for an unbound subject.
  Snapshot bound;
  bound.Roles.push_back(role("team", "config-reader", {Rule{{"get"}, {""}, {"configmaps"}, {}, {}}}));
  bound.Bindings.push_back(rb("team", "read-config", "Role", "config-reader", {{"User", "alice", ""}}));
  struct Case {
    const char* name;
    Snapshot snapshot;
    std::vector<UnreadKind> unread;
    const char* reason;
    const char* summary;
  } cases[] = {
      {"no binding, all read",
       {},
       {},
       "no_subject_binding",
       "No RoleBinding or ClusterRoleBinding grants permissions to User alice."},
      {"no binding read, role bindings unread there",
       {},
       {{"RoleBinding", "prod", "forbidden"}},
       "no_subject_binding",
       "No RoleBinding or ClusterRoleBinding that could be read grants permissions to User alice."},
      {"only roles unread",
       {},
       {{"ClusterRole", "", "forbidden"}},
       "no_subject_binding",
       "No RoleBinding or ClusterRoleBinding grants permissions to User alice."},
      {"bound in another namespace, cluster role bindings unread",
       bound,
       {{"ClusterRoleBinding", "", "forbidden"}},
       "no_matching_rule",
       "User alice has bindings, but no rule grants list on pods in namespace \"prod\". None of its bindings that "
       "could be read applies there. Missing rule: {apiGroups: [\"\"], resources: [\"pods\"], verbs: [\"list\"]}."},
  };
  // The loop variable is not const because the unread kinds are written into each row's snapshot
  // before it is used.
  for (auto& c : cases) {
    c.snapshot.Unread = c.unread;
    auto d = Explain(alice, inProd, c.snapshot);
    EXPECT_EQ(d.Reason, c.reason) << c.name;
    EXPECT_EQ(d.Summary, c.summary) << c.name;
  }
}

// Explain first produces the denial, then ExplainDenialByServerRules may rewrite it. Both outcomes
// are covered: rules that do not grant the operation replace reason and summary, while an empty
// list, or rules that do grant it, must leave the decision untouched.
TEST(ExplainDenialByServerRules, ADenialOverUnreadBindingsIsToldFromTheServersRules) {
  const Subject view{"ServiceAccount", "viewer", "ids", {}};
  Operation del = resource_op("delete", "", "pods");
  del.Namespace = "default";
  // There are no roles or bindings, only notes that both binding kinds could not be read. Explain
  // therefore answers "no_subject_binding", which is the denial this test needs as its starting
  // point.
  Snapshot unreadable;
  unreadable.Unread = {{"ClusterRoleBinding", "", "forbidden"}, {"RoleBinding", "default", "forbidden"}};
  const Rule podsRead{{"get", "list", "watch"}, {""}, {"pods", "pods/log"}, {}, {}};
  // A rule about another resource. It proves that the subject holds something in the namespace,
  // but adds no verbs on pods, so the second row expects the sentence "Its verbs on pods there" to
  // be missing.
  const Rule reviews{{"create"}, {"authorization.k8s.io"}, {"selfsubjectaccessreviews"}, {}, {}};
  struct Case {
    const char* name;
    Operation op;
    std::vector<Rule> rules;
    bool changed;
    const char* summary;
  } cases[] = {
      {"rules on pods without the verb",
       del,
       {reviews, podsRead},
       true,
       "ServiceAccount ids/viewer holds the rules the API server reports in namespace \"default\", but none grants "
       "delete on pods. Its verbs on pods there: get, list, watch. Its bindings could not be read, so the roles that "
       "give these rules are not named. Missing rule: {apiGroups: [\"\"], resources: [\"pods\"], verbs: "
       "[\"delete\"]}."},
      {"rules, none on pods",
       del,
       {reviews},
       true,
       "ServiceAccount ids/viewer holds the rules the API server reports in namespace \"default\", but none grants "
       "delete on pods. Its bindings could not be read, so the roles that give these rules are not named. Missing "
       "rule: {apiGroups: [\"\"], resources: [\"pods\"], verbs: [\"delete\"]}."},
      {"no rules reported: nothing to tell", del, {}, false, nullptr},
      {"the server's rules grant it: not told as a denial", del, {Rule{{"*"}, {""}, {"pods"}, {}, {}}}, false, nullptr},
  };
  for (const auto& c : cases) {
    auto d = Explain(view, c.op, unreadable);
    // If the starting reason were different, the rewrite would rightly do nothing and the checks
    // below would mislead, so the test stops here.
    ASSERT_EQ(d.Reason, "no_subject_binding") << c.name;
    // The summary is copied because the call below edits the decision in place; the unchanged rows
    // compare with this copy.
    const auto before = d.Summary;
    RulesReview rules{"default", c.rules, false, ""};
    EXPECT_EQ(ExplainDenialByServerRules(d, view, c.op, rules), c.changed) << c.name;
    EXPECT_EQ(d.Reason, c.changed ? "no_matching_rule" : "no_subject_binding") << c.name;
    // The null summaries of the unchanged rows are not converted to a string, since the
    // conditional evaluates just the branch it picks. A row marked as changed must therefore have
    // a text.
    EXPECT_EQ(d.Summary, c.changed ? c.summary : before) << c.name;
  }
}

// The four unread entries mix cluster-wide and namespaced ones. For "team" the RoleBinding of
// "prod" drops out, while the cluster-wide RoleBinding entry stays because it covers every
// namespace. Cluster-scoped and path requests keep only the ClusterRoleBinding, as nothing
// namespaced can grant them.
TEST(UnreadFor, TheKindsThatCouldHoldTheGrant) {
  const Snapshot s{{},
                   {},
                   {},
                   {},
                   {{"ClusterRoleBinding", "", "refused"},
                    {"RoleBinding", "", "refused"},
                    {"Role", "team", "refused"},
                    {"RoleBinding", "prod", "refused"}}};
  Operation inTeam = resource_op("get", "", "pods");
  inTeam.Namespace = "team";
  Operation nodes = resource_op("list", "", "nodes");
  nodes.ClusterScoped = true;
  // Each entry becomes "kind@namespace", so a cluster-wide one ends in a bare "@", and comparing
  // lists checks the order as well as the content.
  auto kinds = [&](const Operation& op) {
    std::vector<std::string> out;
    for (const auto& u : UnreadFor(s, op)) out.push_back(u.Kind + "@" + u.Namespace);
    return out;
  };
  EXPECT_EQ(kinds(inTeam), (Strings{"ClusterRoleBinding@", "RoleBinding@", "Role@team"}));
  EXPECT_EQ(kinds(nodes), Strings{"ClusterRoleBinding@"});
  EXPECT_EQ(kinds(url_op("get", "/healthz")), Strings{"ClusterRoleBinding@"});
  EXPECT_TRUE(UnreadFor(Snapshot{}, inTeam).empty());
}

}  // namespace
}  // namespace lumavane::domain::permissions
