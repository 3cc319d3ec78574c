// The permissions adapter's rules over the manager's RBAC rows, and the
// adapter over a real manager with an unreachable cluster.

#include "adapters/outbound/kubernetes/permissions_adapter.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "cluster/access/rbac.hpp"
#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "domain/shared/errors.hpp"
#include "json/decode.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::kubernetes {
namespace {

namespace asio = boost::asio;
namespace access = cluster::access;
namespace dp = domain::permissions;
using namespace permissions_rules;
using Strings = std::vector<std::string>;

TEST(PermissionsRules, SplitRoleRef) {
  struct Case {
    std::string ref, defaultKind, kind, name;
  } cases[] = {
      {"ClusterRole/view", "Role", "ClusterRole", "view"},
      {"  Role/reader ", "ClusterRole", "Role", "reader"},
      {"reader", "Role", "Role", "reader"},
      {"", "ClusterRole", "ClusterRole", ""},
      {"   ", "Role", "Role", ""},
      {"/", "Role", "", ""},
      {"Role/a/b", "Role", "Role", "a/b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(splitRoleRef(c.ref, c.defaultKind), std::make_pair(c.kind, c.name)) << "'" << c.ref << "'";
}

access::RBACResourceSummary row(std::string kind, std::string name, std::string ns, std::string roleRef = "") {
  access::RBACResourceSummary r;
  r.kind = std::move(kind);
  r.meta.name = std::move(name);
  r.meta.ns = std::move(ns);
  r.roleRef = std::move(roleRef);
  return r;
}

TEST(PermissionsRules, SnapshotFromTheRBACRows) {
  access::ListRBACResourcesResult listed;
  auto viewer = row("ClusterRole", "view", "");
  viewer.rules = {{{"get"}, {""}, {"pods"}, {}, {}}, {{"get"}, {}, {}, {}, {"/healthz"}}};
  listed.items.push_back(viewer);
  auto crb = row("ClusterRoleBinding", "all-view", "", "ClusterRole/view");
  crb.subjects = {{"Group", "devs", ""}, {"ServiceAccount", "sa", "team"}};
  listed.items.push_back(crb);
  listed.items.push_back(row("ClusterRoleBinding", "broken", "", "/"));
  listed.items.push_back(row("Role", "reader", "team"));
  listed.items.push_back(row("RoleBinding", "read", "team", "Role/reader"));
  listed.items.push_back(row("ServiceAccount", "ignored", "team"));
  listed.failures.push_back({"ClusterRoleBinding", Error::wrap(Error("clusterrolebindings is forbidden"),
                                                               "failed to list cluster role bindings")});
  listed.failures.push_back({"Role", Error("plain")});

  auto s = snapshotFromRBAC(listed);
  ASSERT_EQ(s.Roles.size(), 2u);
  EXPECT_EQ(s.Roles[0].Kind, "ClusterRole");
  ASSERT_EQ(s.Roles[0].Rules.size(), 2u);
  EXPECT_EQ(s.Roles[0].Rules[1].NonResourceURLs, Strings{"/healthz"});
  EXPECT_EQ(s.Roles[1].Namespace, "team");
  ASSERT_EQ(s.Bindings.size(), 3u);
  EXPECT_EQ(s.Bindings[0].RoleKind, "ClusterRole");
  EXPECT_EQ(s.Bindings[0].RoleName, "view");
  ASSERT_EQ(s.Bindings[0].Subjects.size(), 2u);
  EXPECT_EQ(s.Bindings[0].Subjects[1].Namespace, "team");
  // Kept, so its empty reference is warned on every call.
  EXPECT_EQ(s.Bindings[1].RoleName, "");
  EXPECT_EQ(s.Bindings[2].Namespace, "team");
  EXPECT_EQ(s.Bindings[2].RoleKind, "Role");
  EXPECT_TRUE(s.Namespaces.empty());
  EXPECT_EQ(s.Warnings, (Strings{"ClusterRoleBinding broken has an empty roleRef.",
                                 "Could not list ClusterRoleBindings, so this answer may be incomplete: "
                                 "clusterrolebindings is forbidden",
                                 "Could not list Roles, so this answer may be incomplete: plain"}));
}

// What the cluster-wide lists could not read is read in the namespace
// asked, when the user may read it there.
TEST(PermissionsRules, RolesAndBindingsOfTheNamespaceStandInForTheRefusedClusterWideLists) {
  const auto refused = [](const char* what) {
    return Error::wrap(Error(std::string(what) + " is forbidden"), std::string("failed to list ") + what);
  };
  access::ListRBACResourcesResult everywhere;
  everywhere.items.push_back(row("ClusterRole", "view", ""));
  everywhere.failures.push_back({"Role", refused("roles")});
  everywhere.failures.push_back({"RoleBinding", refused("rolebindings")});
  everywhere.failures.push_back({"ClusterRoleBinding", refused("clusterrolebindings")});
  access::ListRBACResourcesResult there;
  there.items.push_back(row("RoleBinding", "read", "team", "Role/reader"));
  there.failures.push_back({"Role", refused("roles in team")});

  const NamespaceRead inTeam{"team", &there};
  auto s = snapshotFromRBAC(everywhere, {inTeam});
  ASSERT_EQ(s.Bindings.size(), 1u);
  EXPECT_EQ(s.Bindings[0].Name, "read");
  ASSERT_EQ(s.Roles.size(), 1u);
  EXPECT_EQ(s.Warnings,
            (Strings{"Could not list Roles, neither cluster-wide nor in namespace \"team\", so this answer may be "
                     "incomplete: roles in team is forbidden",
                     "Could not list RoleBindings cluster-wide, so only those of namespace \"team\" were read: "
                     "rolebindings is forbidden",
                     "Could not list ClusterRoleBindings, so this answer may be incomplete: clusterrolebindings is "
                     "forbidden"}));
  ASSERT_EQ(s.Unread.size(), 2u);
  EXPECT_EQ(s.Unread[0].Kind, "Role");
  EXPECT_EQ(s.Unread[0].Namespace, "team");
  EXPECT_EQ(s.Unread[0].Error, "roles in team is forbidden");
  EXPECT_EQ(s.Unread[1].Kind, "ClusterRoleBinding");
  EXPECT_EQ(s.Unread[1].Namespace, "");

  // Each namespace read stands in with its own: the context's beside the
  // one asked about.
  access::ListRBACResourcesResult shop;
  shop.items.push_back(row("RoleBinding", "deploy", "shop", "Role/deployer"));
  shop.items.push_back(row("Role", "deployer", "shop"));
  auto both = snapshotFromRBAC(everywhere, {inTeam, NamespaceRead{"shop", &shop}});
  ASSERT_EQ(both.Bindings.size(), 2u);
  EXPECT_EQ(both.Bindings[1].Name, "deploy");
  ASSERT_EQ(both.Roles.size(), 2u);
  EXPECT_EQ(both.Roles[1].Name, "deployer");
  ASSERT_EQ(both.Unread.size(), 2u);
  EXPECT_EQ(both.Unread[0].Namespace, "team");

  // Without a namespace read every refused list stays unread, cluster-wide.
  auto alone = snapshotFromRBAC(everywhere);
  EXPECT_TRUE(alone.Bindings.empty());
  ASSERT_EQ(alone.Unread.size(), 3u);
  EXPECT_EQ(alone.Unread[1].Kind, "RoleBinding");
  EXPECT_EQ(alone.Unread[1].Namespace, "");
}

TEST(PermissionsRules, IdentityFromReview) {
  auto parse = [](const char* text) { return *json::parse(text); };
  auto ok = identityFromReview(
      parse(R"({"kind":"SelfSubjectReview","status":{"userInfo":{"username":" alice ","uid":"1","groups":["devs"],)"
            R"("extra":{"a":["b"]}}}})"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->Kind, "User");
  EXPECT_EQ(ok->Name, "alice");
  EXPECT_EQ(ok->Namespace, "");
  EXPECT_EQ(ok->Groups, Strings{"devs"});

  struct Case {
    const char* answer;
    std::string error;
  } cases[] = {
      {"null", "cluster returned no identity: SelfSubjectReview response is empty"},
      {"{}", "cluster returned no identity: SelfSubjectReview response is empty"},
      {R"({"kind":"SelfSubjectReview","status":{}})", "cluster returned no identity: authenticated username is empty"},
      {R"({"status":{"userInfo":{"username":"  "}}})", "cluster returned no identity: authenticated username is empty"},
  };
  for (const auto& c : cases) {
    auto r = identityFromReview(parse(c.answer));
    ASSERT_FALSE(r.ok()) << c.answer;
    EXPECT_EQ(r.error().text(), c.error);
    EXPECT_EQ(*shared::KindOf(r.error()), shared::kind::internal);
  }
  EXPECT_FALSE(identityFromReview(parse(R"({"status":{"userInfo":{"username":5}}})")).ok());
}

class PermissionsAdapterTest : public cluster::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // Port 1 on the loopback address refuses at once.
    put_store_file("a.kubeconfig", cluster::testing::kubeconfig_text({{"dev", "https://127.0.0.1:1"}}, "dev"));
    auto m = cluster::NewManager("", io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
    adapter_ = NewPermissionsAdapter(*manager_);
  }
  template <class T>
  T run(asio::awaitable<T> op) {
    return test_cluster::run_to_end(io_, std::move(op));
  }

  asio::io_context io_;
  std::unique_ptr<cluster::Manager> manager_;
  std::shared_ptr<PermissionsAdapter> adapter_;
};

TEST_F(PermissionsAdapterTest, AnUnreachableClusterGivesAnEmptySnapshotThatSaysWhy) {
  // The namespace asked and the context's own are tried too, and cannot be
  // read either.
  auto s = run(adapter_->async_ReadSnapshot(CallContext::with_timeout(std::chrono::seconds(10)), "", "team"));
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(s->Roles.empty());
  EXPECT_TRUE(s->Bindings.empty());
  ASSERT_EQ(s->Warnings.size(), 7u);
  EXPECT_TRUE(s->Warnings[0].starts_with(
      "Could not list Roles, neither cluster-wide nor in namespace \"team\", so this answer may be incomplete: "))
      << s->Warnings[0];
  EXPECT_TRUE(s->Warnings[1].starts_with(
      "Could not list Roles, neither cluster-wide nor in namespace \"default\", so this answer may be incomplete: "))
      << s->Warnings[1];
  EXPECT_TRUE(s->Warnings[5].starts_with("Could not list ClusterRoleBindings, ")) << s->Warnings[5];
  EXPECT_TRUE(s->Warnings[6].starts_with("Could not list namespaces: ")) << s->Warnings[6];
  std::vector<std::string> unread;
  for (const auto& u : s->Unread) unread.push_back(u.Kind + "@" + u.Namespace);
  EXPECT_EQ(unread, (Strings{"Role@team", "Role@default", "ClusterRole@", "RoleBinding@team", "RoleBinding@default",
                             "ClusterRoleBinding@"}));
}

TEST_F(PermissionsAdapterTest, AnUnknownContextFailsEveryPort) {
  const auto ctx = CallContext::with_timeout(std::chrono::seconds(10));
  auto s = run(adapter_->async_ReadSnapshot(ctx, "nope", ""));
  EXPECT_FALSE(s.ok());
  dp::Subject alice{"User", "alice", "", {}};
  dp::Operation op;
  op.Verb = "get";
  op.Resource = "pods";
  auto r = run(adapter_->async_Review(ctx, "nope", alice, op));
  EXPECT_FALSE(r.ok());
  auto i = run(adapter_->async_CurrentIdentity(ctx, "nope"));
  ASSERT_FALSE(i.ok());
  EXPECT_EQ(i.error().text(), s.error().text());
}

}  // namespace
}  // namespace lumavane::kubernetes
