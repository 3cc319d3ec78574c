#include "domain/gitops/apply_check.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace lumavane::domain::gitops {
namespace {

namespace bj = boost::json;

bj::object obj(std::string_view json) { return bj::parse(json).as_object(); }

TEST(GitOpsApplyCheck, AppliedObjectTakesTheNamespaceRead) {
  struct Case {
    const char* desired;
    const char* ns;  // of the live read
    const char* want;
  };
  const Case cases[] = {
      {R"({"kind":"ConfigMap","metadata":{"name":"a"}})", "default",
       R"({"kind":"ConfigMap","metadata":{"name":"a","namespace":"default"}})"},
      {R"({"kind":"ClusterRole","metadata":{"name":"a","namespace":"team"}})", "",
       R"({"kind":"ClusterRole","metadata":{"name":"a"}})"},
      {R"({"kind":"ConfigMap","metadata":{"name":"a","annotations":{"k":"v",)"
       R"("kubectl.kubernetes.io/last-applied-configuration":"{}"}}})",
       "ns", R"({"kind":"ConfigMap","metadata":{"name":"a","annotations":{"k":"v"},"namespace":"ns"}})"},
      {R"({"kind":"ConfigMap"})", "ns", R"({"kind":"ConfigMap","metadata":{"namespace":"ns"}})"},
  };
  for (const auto& c : cases) {
    LiveResource live;
    live.Namespace = c.ns;
    EXPECT_EQ(AppliedObject(obj(c.desired), live), obj(c.want)) << c.desired;
  }
}

TEST(GitOpsApplyCheck, AsksTheServerWhatTheComparisonCannotSettle) {
  const auto ssa = R"([{"manager":"kube-controller-manager","operation":"Update","fieldsV1":{"f:status":{}}},
    {"manager":"kubectl","operation":"Apply","fieldsV1":{"f:data":{"f:a":{},"f:b":{}}}}])";
  const auto csa = R"([{"manager":"kubectl-client-side-apply","operation":"Update","fieldsV1":{"f:data":{"f:a":{}}}}])";
  // What kubectl apply records of {"data":{"a":"1"}}, and of an older
  // manifest that also wrote b.
  const auto applied_a = R"({"data":{"a":"1"},"metadata":{"annotations":{}}})";
  const auto applied_ab = R"({"data":{"a":"1","b":"2"},"metadata":{"annotations":{}}})";
  struct Case {
    const char* name;
    const char* managed_fields;
    const char* last_applied;  // null: no annotation
    const char* applied;
    const char* manager;
    const char* field;
    bool ask;
    bool original = false;  // the last applied configuration read
  };
  const Case cases[] = {
      {"server-side and in sync", ssa, nullptr, R"({"data":{"a":"1","b":"2"}})", "kubectl", "", false},
      {"server-side with a changed field", ssa, nullptr, R"({"data":{"a":"9","b":"2"}})", "kubectl", "data.a", true},
      {"server-side with a field no longer written", ssa, nullptr, R"({"data":{"a":"1"}})", "kubectl", "data.b", true},
      {"client-side and in sync", csa, applied_a, R"({"data":{"a":"1"}})", "", "", false, true},
      {"client-side with a changed field", csa, applied_a, R"({"data":{"a":"2"}})", "", "data.a", true, true},
      // Applying would remove b, which the last apply wrote.
      {"client-side with a field no longer written", csa, applied_ab, R"({"data":{"a":"1"}})", "", "", true, true},
      {"client-side with an unreadable annotation", csa, "{", R"({"data":{"a":"1"}})", "", "", false},
      {"never applied", "[]", nullptr, R"({"data":{"a":"1"}})", "", "", false},
      {"never applied, changed", "[]", nullptr, R"({"data":{"a":"3"}})", "", "data.a", true},
  };
  for (const auto& c : cases) {
    LiveResource live;
    live.Found = true;
    live.Namespace = "ns";
    live.Object = obj(R"({"data":{"a":"1","b":"2"}})");
    if (c.last_applied) {
      live.Object["metadata"] =
          bj::object{{"annotations", {{"kubectl.kubernetes.io/last-applied-configuration", c.last_applied}}}};
    }
    live.ManagedFields = bj::parse(c.managed_fields).as_array();
    const auto check = CheckApply(obj(c.applied), live);
    EXPECT_EQ(check.FieldManager, c.manager) << c.name;
    EXPECT_EQ(check.Field, c.field) << c.name;
    EXPECT_EQ(check.AskServer, c.ask) << c.name;
    EXPECT_EQ(check.Original.has_value(), c.original) << c.name;
  }

  // The namespace a cluster-scoped object was applied with is no change.
  LiveResource role;
  role.Found = true;
  role.Object = obj(R"({"rules":[],"metadata":{"annotations":{"kubectl.kubernetes.io/last-applied-configuration":)"
                    R"("{\"metadata\":{\"annotations\":{},\"namespace\":\"team\"},\"rules\":[]}"}}})");
  const auto check = CheckApply(AppliedObject(obj(R"({"metadata":{"namespace":"team"},"rules":[]})"), role), role);
  EXPECT_FALSE(check.AskServer);
  ASSERT_TRUE(check.Original.has_value());
  EXPECT_FALSE(check.Original->at("metadata").as_object().contains("namespace"));
}

}  // namespace
}  // namespace lumavane::domain::gitops
