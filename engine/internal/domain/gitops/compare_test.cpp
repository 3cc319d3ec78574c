#include "domain/gitops/compare.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

namespace lumavane::domain::gitops {
namespace {

namespace bj = boost::json;

bj::object obj(std::string_view json) { return bj::parse(json).as_object(); }

// Desired sides hold floating-point numbers (as a manifest read through its
// JSON form does), live sides integers.
TEST(GitOpsCompare, FirstDifferenceTable) {
  struct Case {
    const char* name;
    const char* desired;
    const char* live;
    const char* path;  // "" when clean
  };
  const Case cases[] = {
      {"float replicas against integer replicas", R"({"spec":{"replicas":3.0}})", R"({"spec":{"replicas":3}})", ""},
      {"different numbers", R"({"spec":{"replicas":3.0}})", R"({"spec":{"replicas":4}})", "spec.replicas"},
      {"large unsigned against float", R"({"n":18446744073709551615.0})", R"({"n":18446744073709551615})", ""},
      {"text against equal text", R"({"image":"1.0"})", R"({"image":"1.0"})", ""},
      {"text port against a number", R"({"spec":{"ports":[{"port":"80"}]}})", R"({"spec":{"ports":[{"port":80}]}})",
       "spec.ports[0].port"},
      {"number against a text", R"({"v":1.0})", R"({"v":"1"})", "v"},
      {"boolean against a number", R"({"v":true})", R"({"v":1})", "v"},
      {"extra live labels, annotations, defaults and status",
       R"({"metadata":{"name":"a","labels":{"app":"a"}},"spec":{"replicas":1.0}})",
       R"({"metadata":{"name":"a","labels":{"app":"a","pod-template-hash":"x"},"annotations":{"k":"v"},)"
       R"("uid":"u"},"spec":{"replicas":1,"strategy":{"type":"RollingUpdate"}},"status":{"ready":1}})",
       ""},
      {"desired top-level status is ignored", R"({"status":{"phase":"Bound"}})", R"({"status":{"phase":"Pending"}})",
       ""},
      {"status below spec is compared", R"({"spec":{"status":"on"}})", R"({"spec":{"status":"off"}})", "spec.status"},
      {"ignored metadata fields", R"({"metadata":{"resourceVersion":"1","uid":"a","generation":1.0,"selfLink":"x"}})",
       R"({"metadata":{"resourceVersion":"9","uid":"b","generation":4}})", ""},
      {"template metadata is compared in full", R"({"spec":{"template":{"metadata":{"resourceVersion":"1"}}}})",
       R"({"spec":{"template":{"metadata":{"resourceVersion":"2"}}}})", "spec.template.metadata.resourceVersion"},
      {"a desired label missing in the cluster", R"({"metadata":{"labels":{"app.kubernetes.io/name":"web"}}})",
       R"({"metadata":{"labels":{}}})", "metadata.labels.app.kubernetes.io/name"},
      {"a shorter live list", R"({"spec":{"ports":[{"port":80.0},{"port":81.0}]}})",
       R"({"spec":{"ports":[{"port":80},{"port":81},{"port":82}]}})", "spec.ports"},
      {"a list against a map", R"({"spec":{"ports":[]}})", R"({"spec":{"ports":{}}})", "spec.ports"},
      {"lists compare by position", R"({"args":["a","b"]})", R"({"args":["b","a"]})", "args[0]"},
      {"container image", R"({"spec":{"template":{"spec":{"containers":[{"name":"app","image":"nginx:1.27"}]}}}})",
       R"({"spec":{"template":{"spec":{"containers":[{"name":"app","image":"nginx:1.26","imagePullPolicy":"x"}]}}}})",
       "spec.template.spec.containers[0].image"},
      {"null against an absent key", R"({"spec":{"x":null}})", R"({"spec":{}})", "spec.x"},
      {"null against null", R"({"spec":{"x":null}})", R"({"spec":{"x":null}})", ""},
      {"null against a value", R"({"spec":{"x":null}})", R"({"spec":{"x":0}})", "spec.x"},
      {"a value against null", R"({"spec":{"x":0.0}})", R"({"spec":{"x":null}})", "spec.x"},
      {"a map against a scalar", R"({"data":{"a":"b"}})", R"({"data":"a"})", "data"},
      {"empty desired map", R"({})", R"({"anything":1})", ""},
      {"keys in byte order: the first differing one wins", R"({"b":1.0,"a":1.0,"B":1.0})", R"({"a":2,"b":2,"B":2})",
       "B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstDifference(obj(c.desired), obj(c.live)), c.path) << c.name;
  }
}

TEST(GitOpsCompare, ClassifyTable) {
  LiveResource found;
  found.Found = true;
  found.Object = obj(R"({"kind":"ConfigMap","data":{"a":"1"}})");
  LiveResource gone;
  gone.Object = found.Object;  // not found wins over any content
  struct Case {
    const char* name;
    const char* desired;
    const LiveResource* live;
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {"no live resource", R"({"kind":"ConfigMap"})", nullptr, "missing", "resource was not found in the cluster"},
      {"not found", R"({"kind":"ConfigMap"})", &gone, "missing", "resource was not found in the cluster"},
      {"clean", R"({"kind":"ConfigMap","data":{"a":"1"}})", &found, "clean", ""},
      {"changed", R"({"kind":"ConfigMap","data":{"a":"2"}})", &found, "changed",
       R"(field "data.a" differs from the live resource)"},
      {"a quote in the path is escaped", R"({"data":{"say \"hi\"":"x"}})", &found, "changed",
       R"(field "data.say \"hi\"" differs from the live resource)"},
  };
  for (const auto& c : cases) {
    auto [status, message] = Classify(obj(c.desired), c.live);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
  }
}

TEST(GitOpsCompare, ValuesEqualAcrossNumberWidths) {
  EXPECT_TRUE(valuesEqual(bj::value(std::int64_t{-2}), bj::value(-2.0)));
  EXPECT_TRUE(valuesEqual(bj::value(std::uint64_t{7}), bj::value(std::int64_t{7})));
  EXPECT_FALSE(valuesEqual(bj::value(std::uint64_t{7}), bj::value("7")));
  EXPECT_FALSE(valuesEqual(bj::value(nullptr), bj::value(false)));
  EXPECT_TRUE(valuesEqual(bj::value(nullptr), bj::value(nullptr)));
}

TEST(GitOpsManifest, IdentityKeyTrimsAndSeparatesWithNul) {
  Manifest a{" apps/v1", "Deployment ", "web", "", "a.yaml", {}, ""};
  Manifest b{"apps/v1", "Deployment", " web", " ", "b.yaml", {}, ""};
  EXPECT_EQ(a.IdentityKey(), b.IdentityKey());
  EXPECT_EQ(a.IdentityKey(), std::string("apps/v1\0Deployment\0\0web", 23));
  // The separator keeps "a" + "bc" apart from "ab" + "c".
  Manifest c{"v1", "ConfigMap", "bc", "a", "", {}, ""};
  Manifest d{"v1", "ConfigMap", "c", "ab", "", {}, ""};
  EXPECT_NE(c.IdentityKey(), d.IdentityKey());
  auto ref = a.Ref();
  EXPECT_EQ(ref.Resource, "");
  EXPECT_EQ(ref.Name, "web");
}

}  // namespace
}  // namespace lumavane::domain::gitops
