// Rows of definitions and instances built from small objects, each showing
// one rule; the encoded JSON is compared whole where key order and omitted
// members matter.

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "cluster/crds/crd_rows.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::crds {
namespace {

kube::TimePoint at(const char* text) { return *kube::parse_rfc3339(text); }

class CrdRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  const kube::TimePoint now_ = at("2026-03-02T12:00:00Z");
};

TEST_F(CrdRowsTest, DefinitionRowInWireOrder) {
  auto crd = bj::parse(R"({
    "apiVersion": "apiextensions.k8s.io/v1", "kind": "CustomResourceDefinition",
    "metadata": {"name": "widgets.example.test", "creationTimestamp": "2026-03-02T10:00:00Z",
                 "labels": {"team": "ops"}},
    "spec": {"group": "example.test", "scope": "Namespaced",
             "names": {"kind": "Widget", "plural": "widgets"},
             "versions": [{"name": "v1beta1", "served": true, "storage": false},
                          {"name": "v1", "served": true, "storage": true}]},
    "status": {"acceptedNames": {"kind": "Widget"}}})");
  EXPECT_EQ(json::write(json::to_value(convertCRD(crd, now_))),
            R"({"name":"widgets.example.test","group":"example.test","kind":"Widget","plural":"widgets",)"
            R"("scope":"Namespaced","versions":[{"name":"v1beta1","served":true,"storage":false},)"
            R"({"name":"v1","served":true,"storage":true}],"age":"2h","creationTimestamp":"2026-03-02T10:00:00Z",)"
            R"("labels":{"team":"ops"}})");
}

TEST_F(CrdRowsTest, DefinitionFieldsOfOddShape) {
  struct Case {
    const char* what;
    const char* object;
    const char* versions;  // the encoded versions member
    const char* texts;     // name|group|kind|plural|scope|creationTimestamp
  };
  const Case cases[] = {
      {"served and storage missing read false", R"({"spec": {"versions": [{"name": "v1"}]}})",
       R"([{"name":"v1","served":false,"storage":false}])", "|||||"},
      {"entries that are not objects give no row", R"({"spec": {"versions": ["v1", 3, null, {"name": "v2"}, []]}})",
       R"([{"name":"v2","served":false,"storage":false}])", "|||||"},
      {"fields of the wrong type read empty",
       R"({"metadata": {"name": 7, "creationTimestamp": "yesterday"},
           "spec": {"group": ["g"], "scope": false, "names": {"kind": 1, "plural": null},
                    "versions": [{"name": 2, "served": "true", "storage": 1}]}})",
       R"([{"name":"","served":false,"storage":false}])", "|||||"},
      {"versions that are not a list", R"({"spec": {"versions": {"name": "v1"}}})", "[]", "|||||"},
      {"no versions", R"({"metadata": {"name": "a.b"}, "spec": {"group": "b", "scope": "Cluster",
                            "names": {"kind": "A", "plural": "as"}}})",
       "[]", "a.b|b|A|as|Cluster|"},
      {"not an object at all", "[1, 2]", "[]", "|||||"},
  };
  for (const auto& c : cases) {
    auto row = convertCRD(bj::parse(c.object), now_);
    auto v = json::to_value(row);
    EXPECT_EQ(json::write(v.at("versions")), c.versions) << c.what;
    EXPECT_EQ(row.meta.name + "|" + row.group + "|" + row.kind + "|" + row.plural + "|" + row.scope + "|" +
                  row.meta.creationTimestamp,
              c.texts)
        << c.what;
    // Members that are never left out, even when empty.
    for (const char* key : {"name", "group", "kind", "plural", "scope", "age", "creationTimestamp"}) {
      EXPECT_TRUE(v.as_object().contains(key)) << c.what << ": " << key;
    }
  }
}

TEST_F(CrdRowsTest, InstanceStatus) {
  struct Case {
    const char* what;
    const char* status;  // the object's status member
    const char* want;    // "" = no status member
  };
  const Case cases[] = {
      {"phase", R"({"phase": "Running"})", "Running"},
      {"phase wins over a Ready condition",
       R"({"phase": "Pending", "conditions": [{"type": "Ready", "status": "True"}]})", "Pending"},
      {"Ready condition True", R"({"conditions": [{"type": "Synced", "status": "True"},
                                                 {"type": "Ready", "status": "True"}]})",
       "Ready"},
      {"empty phase falls to the condition", R"({"phase": "", "conditions": [{"type": "Ready", "status": "True"}]})",
       "Ready"},
      {"phase that is not a text", R"({"phase": 3, "conditions": [{"type": "Ready", "status": "True"}]})", "Ready"},
      {"Ready False and no phase", R"({"conditions": [{"type": "Ready", "status": "False"}]})", ""},
      {"status compared exactly", R"({"conditions": [{"type": "Ready", "status": "true"}]})", ""},
      {"type compared exactly", R"({"conditions": [{"type": "ready", "status": "True"}]})", ""},
      {"entries that are not objects are passed over",
       R"({"conditions": ["Ready", null, [{"type": "Ready", "status": "True"}],
                          {"type": "Ready", "status": "True"}]})",
       "Ready"},
      {"type or status not a text", R"({"conditions": [{"type": ["Ready"], "status": "True"},
                                                      {"type": "Ready", "status": true}]})",
       ""},
      {"conditions that are not a list", R"({"conditions": {"type": "Ready", "status": "True"}})", ""},
      {"status that is not an object", R"("Running")", ""},
  };
  for (const auto& c : cases) {
    auto obj = bj::parse(std::string(R"({"metadata": {"name": "a", "namespace": "n"}, "status": )") + c.status + "}");
    auto v = json::to_value(convertCustomResource(obj, now_));
    const auto* status = v.as_object().if_contains("status");
    if (*c.want == '\0') {
      EXPECT_EQ(status, nullptr) << c.what << ": " << json::write(v);
    } else {
      EXPECT_EQ(status ? json::write(*status) : "absent", "\"" + std::string(c.want) + "\"") << c.what;
    }
  }
}

TEST_F(CrdRowsTest, InstanceRowInWireOrder) {
  auto namespaced = bj::parse(R"({"metadata": {"name": "w1", "namespace": "team-a",
      "creationTimestamp": "2026-03-02T11:59:00Z", "labels": {"app": "w"}, "annotations": {"note": "x"}},
      "status": {"phase": "Running"}})");
  EXPECT_EQ(json::write(json::to_value(convertCustomResource(namespaced, now_))),
            R"({"name":"w1","namespace":"team-a","status":"Running","age":"1m",)"
            R"("creationTimestamp":"2026-03-02T11:59:00Z","labels":{"app":"w"},"annotations":{"note":"x"}})");
  // Cluster-scoped, no status, no maps: only the members that are never left out.
  auto cluster_scoped = bj::parse(R"({"metadata": {"name": "c1", "creationTimestamp": "2026-03-01T12:00:00Z"}})");
  EXPECT_EQ(json::write(json::to_value(convertCustomResource(cluster_scoped, now_))),
            R"({"name":"c1","age":"1d","creationTimestamp":"2026-03-01T12:00:00Z"})");
}

TEST_F(CrdRowsTest, MetadataMapsAreCopiedOnlyWhenEveryValueIsText) {
  struct Case {
    const char* what;
    const char* labels;  // metadata.labels
    const char* want;    // the encoded labels member; "" = no member
  };
  const Case cases[] = {
      {"all texts", R"({"b": "2", "a": "1"})", R"({"a":"1","b":"2"})"},
      {"one number", R"({"a": "1", "b": 2})", ""},
      {"one null", R"({"a": "1", "b": null})", ""},
      {"one object", R"({"a": {"x": "y"}})", ""},
      {"empty", "{}", ""},
      {"not a map", R"(["a"])", ""},
  };
  for (const auto& c : cases) {
    auto obj = bj::parse(std::string(R"({"metadata": {"name": "a", "labels": )") + c.labels +
                         R"(, "annotations": {"kept": "yes"}}})");
    for (const auto& v : {json::to_value(convertCustomResource(obj, now_)), json::to_value(convertCRD(obj, now_))}) {
      const auto* labels = v.as_object().if_contains("labels");
      EXPECT_EQ(labels ? json::write(*labels) : "", c.want) << c.what;
      // The other map is judged on its own.
      EXPECT_EQ(json::write(v.at("annotations")), R"({"kept":"yes"})") << c.what;
    }
  }
}

}  // namespace
}  // namespace lumavane::cluster::crds
