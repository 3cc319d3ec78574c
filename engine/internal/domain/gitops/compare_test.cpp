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
      {"null against an absent key", R"({"spec":{"x":null}})", R"({"spec":{}})", ""},
      {"null against null", R"({"spec":{"x":null}})", R"({"spec":{"x":null}})", ""},
      {"null against a value removes it", R"({"spec":{"x":null}})", R"({"spec":{"x":4}})", "spec.x"},
      {"a value against null", R"({"spec":{"x":1.0}})", R"({"spec":{"x":null}})", "spec.x"},
      // Whether the server drops them is its to say, in the dry run.
      {"vacant values against absent fields",
       R"({"metadata":{"annotations":{}},"spec":{"containers":[{"name":"a","env":[],"stdin":false}]}})",
       R"({"metadata":{},"spec":{"containers":[{"name":"a"}]}})", "metadata.annotations"},
      {"false against an absent field", R"({"spec":{"automountServiceAccountToken":false}})", R"({"spec":{}})",
       "spec.automountServiceAccountToken"},
      {"a vacant value against the same", R"({"spec":{"env":[],"on":false}})", R"({"spec":{"env":[],"on":false}})", ""},
      {"an empty list against a live list", R"({"spec":{"env":[]}})", R"({"spec":{"env":[{"name":"A"}]}})", "spec.env"},
      {"false against true", R"({"spec":{"paused":false}})", R"({"spec":{"paused":true}})", "spec.paused"},
      {"a map of one set value is not vacant", R"({"spec":{"securityContext":{"runAsUser":0.0,"x":1.0}}})",
       R"({"spec":{}})", "spec.securityContext"},
      {"cpu as a whole number against its canonical text",
       R"({"spec":{"containers":[{"resources":{"limits":{"cpu":1.0},"requests":{"cpu":0.5}}}]}})",
       R"({"spec":{"containers":[{"resources":{"limits":{"cpu":"1"},"requests":{"cpu":"500m"}}}]}})", ""},
      {"memory in another unit", R"({"spec":{"resources":{"requests":{"memory":"1024Mi","storage":"2048Mi"}}}})",
       R"({"spec":{"resources":{"requests":{"memory":"1Gi","storage":"2Gi"}}}})", ""},
      {"a different quantity", R"({"spec":{"containers":[{"resources":{"limits":{"memory":"1025Mi"}}}]}})",
       R"({"spec":{"containers":[{"resources":{"limits":{"memory":"1Gi"}}}]}})",
       "spec.containers[0].resources.limits.memory"},
      {"quota, limit range, overhead, volume size and metric target",
       R"({"spec":{"hard":{"pods":10.0,"requests.memory":"1024Mi"},"limits":[{"default":{"cpu":0.25}}],)"
       R"("overhead":{"cpu":0.1},"volumes":[{"emptyDir":{"sizeLimit":"1024Ki"}}],)"
       R"("metrics":[{"resource":{"target":{"averageValue":0.5}}}]}})",
       R"({"spec":{"hard":{"pods":"10","requests.memory":"1Gi"},"limits":[{"default":{"cpu":"250m"}}],)"
       R"("overhead":{"cpu":"100m"},"volumes":[{"emptyDir":{"sizeLimit":"1Mi"}}],)"
       R"("metrics":[{"resource":{"target":{"averageValue":"500m"}}}]}})",
       ""},
      {"a quantity-like text elsewhere stays a text", R"({"data":{"limit":"1024Mi"}})", R"({"data":{"limit":"1Gi"}})",
       "data.limit"},
      {"config map data named like requests is no quantity", R"({"data":{"requests":{"cpu":"1000m"}}})",
       R"({"data":{"requests":{"cpu":"1"}}})", "data.requests.cpu"},
      // The server keeps an int-or-string as written: "8080" stays a text.
      {"an int-or-string written as text against a number", R"({"spec":{"ports":[{"targetPort":"8080"}]}})",
       R"({"spec":{"ports":[{"targetPort":8080}]}})", "spec.ports[0].targetPort"},
      {"an int-or-string written as a number against text", R"({"spec":{"minAvailable":1.0}})",
       R"({"spec":{"minAvailable":"1"}})", "spec.minAvailable"},
      {"the same amount in a text the server would not write", R"({"spec":{"resources":{"limits":{"memory":"1Gi"}}}})",
       R"({"spec":{"resources":{"limits":{"memory":"1073741824"}}}})", "spec.resources.limits.memory"},
      {"a named target port against a number", R"({"spec":{"ports":[{"targetPort":"http"}]}})",
       R"({"spec":{"ports":[{"targetPort":80}]}})", "spec.ports[0].targetPort"},
      {"a percentage against a number", R"({"spec":{"strategy":{"rollingUpdate":{"maxUnavailable":"25%"}}}})",
       R"({"spec":{"strategy":{"rollingUpdate":{"maxUnavailable":25}}}})",
       "spec.strategy.rollingUpdate.maxUnavailable"},
      {"a map against a scalar", R"({"data":{"a":"b"}})", R"({"data":"a"})", "data"},
      {"empty desired map", R"({})", R"({"anything":1})", ""},
      {"keys in byte order: the first differing one wins", R"({"b":1.0,"a":1.0,"B":1.0})", R"({"a":2,"b":2,"B":2})",
       "B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstDifference(obj(c.desired), obj(c.live)), c.path) << c.name;
  }
}

// The dry run's answer against the live object: every key of either side.
TEST(GitOpsCompare, ServerDifferenceTable) {
  struct Case {
    const char* name;
    const char* applied;
    const char* live;
    const char* path;
  };
  const Case cases[] = {
      {"the same object", R"({"metadata":{"name":"a"},"spec":{"replicas":3}})",
       R"({"metadata":{"name":"a"},"spec":{"replicas":3}})", ""},
      {"a write's bookkeeping and the status do not count",
       R"({"metadata":{"name":"a","resourceVersion":"9","generation":3,"managedFields":[{"manager":"x"}]},)"
       R"("status":{"replicas":1}})",
       R"({"metadata":{"name":"a","resourceVersion":"7","generation":2},"status":{"replicas":2}})", ""},
      {"a field the dry run sets back", R"({"spec":{"replicas":3}})", R"({"spec":{"replicas":5}})", "spec.replicas"},
      {"a field the dry run removes", R"({"metadata":{"labels":{}}})", R"({"metadata":{"labels":{"tier":"x"}}})",
       "metadata.labels.tier"},
      {"a field the dry run adds", R"({"data":{"a":"1","b":"2"}})", R"({"data":{"a":"1"}})", "data.b"},
      {"a list element that differs", R"({"spec":{"containers":[{"image":"a:2"}]}})",
       R"({"spec":{"containers":[{"image":"a:1"}]}})", "spec.containers[0].image"},
      {"a list one element longer", R"({"spec":{"args":["a"]}})", R"({"spec":{"args":["a","b"]}})", "spec.args"},
      {"a template's status and version are compared", R"({"spec":{"template":{"status":1,"generation":1}}})",
       R"({"spec":{"template":{"status":2,"generation":2}}})", "spec.template.generation"},
      {"keys of both sides in byte order", R"({"b":1,"a":{"x":1}})", R"({"b":2,"a":{"y":1}})", "a.x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServerDifference(obj(c.applied), obj(c.live)), c.path) << c.name;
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

// The live side as the diff shows it: what the manifest names, in its own
// form where the two agree.
TEST(GitOpsCompare, LiveViewTable) {
  struct Case {
    const char* name;
    const char* desired;
    const char* live;
    const char* view;
  };
  const Case cases[] = {
      {"a clean object is the desired one", R"({"spec":{"cpu":{"resources":{"limits":{"cpu":1.0}}}}})",
       R"({"spec":{"cpu":{"resources":{"limits":{"cpu":"1"}}}},"status":{"ready":true}})",
       R"({"spec":{"cpu":{"resources":{"limits":{"cpu":1.0}}}}})"},
      {"server-set metadata, annotations and defaults left out",
       R"({"kind":"ConfigMap","metadata":{"name":"a","labels":{"app":"a"}},"data":{"k":"new"}})",
       R"({"kind":"ConfigMap","metadata":{"name":"a","uid":"u","resourceVersion":"7",)"
       R"("creationTimestamp":"2026-01-01T00:00:00Z","labels":{"app":"a","extra":"x"},)"
       R"("annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{}"}},"data":{"k":"old","other":"1"}})",
       R"({"kind":"ConfigMap","metadata":{"name":"a","labels":{"app":"a"}},"data":{"k":"old"}})"},
      {"a field absent from the cluster is absent from the view", R"({"spec":{"a":1.0,"b":2.0}})",
       R"({"spec":{"a":3}})", R"({"spec":{"a":3}})"},
      {"a matching quantity takes the manifest's form; a differing one the live",
       R"({"spec":{"resources":{"limits":{"cpu":0.5,"memory":"1Gi"}}}})",
       R"({"spec":{"resources":{"limits":{"cpu":"500m","memory":"2Gi"}}}})",
       R"({"spec":{"resources":{"limits":{"cpu":0.5,"memory":"2Gi"}}}})"},
      {"vacant, null and ignored desired fields appear as written",
       R"({"metadata":{"uid":"old","annotations":{}},"spec":{"env":[],"x":null,"n":1.0}})",
       R"({"metadata":{"uid":"new"},"spec":{"n":2}})",
       R"({"metadata":{"uid":"old","annotations":{}},"spec":{"env":[],"x":null,"n":2}})"},
      {"lists element by element, extra live elements in full", R"({"ports":[{"port":80.0},{"port":81.0}]})",
       R"({"ports":[{"port":80,"protocol":"TCP"},{"port":82,"protocol":"TCP"},{"port":83,"protocol":"TCP"}]})",
       R"({"ports":[{"port":80.0},{"port":82},{"port":83,"protocol":"TCP"}]})"},
      {"a value of another type is the live one", R"({"data":{"a":"b"}})", R"({"data":"a"})", R"({"data":"a"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bj::value(LiveView(obj(c.desired), obj(c.live))), bj::parse(c.view)) << c.name;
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
