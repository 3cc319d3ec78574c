// Service account and RBAC rows from small objects, in their wire form: the
// permissions module reads these lists, so none may be null.

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "cluster/access/rbac_rows.hpp"
#include "cluster/access/service_accounts.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::access {
namespace {

const kube::TimePoint kNow = *kube::parse_rfc3339("2026-12-15T10:00:00Z");

class AccessRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

using Convert = RBACResourceSummary (*)(const bj::value&, kube::TimePoint);

std::string row(Convert convert, const std::string& object) {
  return json::write(json::to_value(convert(boost::json::parse(object), kNow)));
}

TEST_F(AccessRows, RolesCarryRulesWithEveryListPresent) {
  struct Case {
    Convert convert;
    const char* object;
    const char* row;
  } cases[] = {
      {convertRole,
       R"({"metadata":{"name":"reader","namespace":"team-a","creationTimestamp":"2026-12-15T09:00:00Z"},
           "rules":[{"verbs":["get","list"],"apiGroups":[""],"resources":["pods"]}]})",
       R"({"kind":"Role","name":"reader","namespace":"team-a","rules":[{"verbs":["get","list"],"apiGroups":[""],)"
       R"("resources":["pods"],"resourceNames":[],"nonResourceURLs":[]}],"subjects":[],"age":"1h",)"
       R"("creationTimestamp":"2026-12-15T09:00:00Z"})"},
      // No rules at all; a namespace on a cluster kind is not carried.
      {convertClusterRole,
       R"({"metadata":{"name":"empty","namespace":"odd","labels":{"a":"b"}},
           "aggregationRule":{"clusterRoleSelectors":[{}]}})",
       R"({"kind":"ClusterRole","name":"empty","rules":[],"subjects":[],"age":"106751d","creationTimestamp":"",)"
       R"("labels":{"a":"b"}})"},
      {convertClusterRole,
       R"({"metadata":{"name":"health"},"rules":[{"verbs":["get"],"nonResourceURLs":["/healthz","/readyz"]},
           {"verbs":["*"],"apiGroups":["apps"],"resources":["deployments"],"resourceNames":["web"]}]})",
       R"({"kind":"ClusterRole","name":"health","rules":[{"verbs":["get"],"apiGroups":[],"resources":[],)"
       R"("resourceNames":[],"nonResourceURLs":["/healthz","/readyz"]},{"verbs":["*"],"apiGroups":["apps"],)"
       R"("resources":["deployments"],"resourceNames":["web"],"nonResourceURLs":[]}],"subjects":[],)"
       R"("age":"106751d","creationTimestamp":""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(row(c.convert, c.object), c.row) << c.object;
}

TEST_F(AccessRows, BindingsCarryTheRoleReferenceAndSubjects) {
  struct Case {
    Convert convert;
    const char* object;
    const char* row;
  } cases[] = {
      {convertRoleBinding,
       R"({"metadata":{"name":"viewers","namespace":"team-a"},
           "roleRef":{"apiGroup":"rbac.authorization.k8s.io","kind":"ClusterRole","name":"view"},
           "subjects":[{"kind":"ServiceAccount","name":"ci","namespace":"build"},
                       {"apiGroup":"rbac.authorization.k8s.io","kind":"User","name":"ana"},
                       {"kind":"Group","name":"devs"}]})",
       R"({"kind":"RoleBinding","name":"viewers","namespace":"team-a","roleRef":"ClusterRole/view","rules":[],)"
       R"("subjects":[{"kind":"ServiceAccount","name":"ci","namespace":"build"},{"kind":"User","name":"ana"},)"
       R"({"kind":"Group","name":"devs"}],"age":"106751d","creationTimestamp":""})"},
      // A binding without subjects still has a list.
      {convertClusterRoleBinding,
       R"({"metadata":{"name":"nobody","namespace":"odd"},"roleRef":{"kind":"ClusterRole","name":"edit"}})",
       R"({"kind":"ClusterRoleBinding","name":"nobody","roleRef":"ClusterRole/edit","rules":[],"subjects":[],)"
       R"("age":"106751d","creationTimestamp":""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(row(c.convert, c.object), c.row) << c.object;
}

TEST_F(AccessRows, NonNilStrings) {
  struct Case {
    const char* list;
    std::vector<std::string> strings;
  } cases[] = {
      {"null", {}},
      {"[]", {}},
      {R"(["get","list"])", {"get", "list"}},
      {R"("get")", {}},
  };
  for (const auto& c : cases) {
    auto v = boost::json::parse(c.list);
    EXPECT_EQ(nonNilStrings(&v), c.strings) << c.list;
  }
  EXPECT_TRUE(nonNilStrings(nullptr).empty());
}

TEST_F(AccessRows, SortedByKindThenNamespaceThenName) {
  std::vector<RBACResourceSummary> rows;
  auto add = [&](std::string_view kind, const char* ns, const char* name) {
    RBACResourceSummary r;
    r.kind = kind;
    r.meta.ns = ns;
    r.meta.name = name;
    rows.push_back(std::move(r));
  };
  add(kRoleBinding, "b", "x");
  add(kRole, "b", "a");
  add(kClusterRoleBinding, "", "z");
  add(kRole, "a", "b");
  add(kClusterRole, "", "view");
  add(kRole, "a", "B");
  add(kClusterRole, "", "admin");
  add(kRoleBinding, "a", "y");
  sortRBACResources(rows);
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.kind + " " + r.meta.ns + "/" + r.meta.name);
  EXPECT_EQ(order,
            (std::vector<std::string>{"ClusterRole /admin", "ClusterRole /view", "ClusterRoleBinding /z", "Role a/B",
                                      "Role a/b", "Role b/a", "RoleBinding a/y", "RoleBinding b/x"}));
}

TEST_F(AccessRows, ServiceAccountLists) {
  struct Case {
    const char* account;
    const char* row;
  } cases[] = {
      {R"({"metadata":{"name":"default","namespace":"shop","creationTimestamp":"2026-12-15T09:59:30Z"}})",
       R"({"name":"default","namespace":"shop","secretNames":[],"imagePullSecretNames":[],"age":"30s",)"
       R"("creationTimestamp":"2026-12-15T09:59:30Z"})"},
      {R"({"metadata":{"name":"ci","namespace":"build","annotations":{"owner":"ops"}},
           "secrets":[{"name":"ci-token"},{"name":"ci-extra"}],"imagePullSecrets":[{"name":"registry"}],
           "automountServiceAccountToken":false})",
       R"({"name":"ci","namespace":"build","secretNames":["ci-token","ci-extra"],"imagePullSecretNames":["registry"],)"
       R"("automount":false,"age":"106751d","creationTimestamp":"","annotations":{"owner":"ops"}})"},
      {R"({"metadata":{"name":"on","namespace":"n"},"automountServiceAccountToken":true})",
       R"({"name":"on","namespace":"n","secretNames":[],"imagePullSecretNames":[],"automount":true,)"
       R"("age":"106751d","creationTimestamp":""})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::write(json::to_value(convertServiceAccount(boost::json::parse(c.account), kNow))), c.row)
        << c.account;
  }
}

}  // namespace
}  // namespace lumavane::cluster::access
