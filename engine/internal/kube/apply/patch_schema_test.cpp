#include "kube/apply/patch_schema.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "kube/apply/testdata.hpp"

namespace lumavane::kube::apply {
namespace {

namespace bj = boost::json;
using test_data::read_json;

// Walks `path` ("spec.template.spec.containers[].ports[]"; "[]" steps into
// a list's elements) and gives what the last step says.
PatchMeta meta_at(const PatchSchema& root, std::string_view path, bool& found) {
  PatchSchema at = root;
  PatchMeta meta;
  while (!path.empty()) {
    const auto dot = path.find('.');
    auto step = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    if (step.ends_with("[]")) {
      std::tie(at, meta) = at.list(step.substr(0, step.size() - 2));
    } else {
      std::tie(at, meta) = at.field(step);
    }
  }
  found = !at.empty();
  return meta;
}

// Against the server's own documents (descriptions left out).
TEST(PatchSchema, ReadsHowFieldsMerge) {
  const GroupVersionSchema apps(read_json("apps-v1-deployment.json"));
  const GroupVersionSchema core(read_json("core-v1-service.json"));
  const GroupVersionSchema widgets(read_json("example-v1-widget.json"));
  struct Case {
    const GroupVersionSchema* doc;
    const char* kind;
    const char* path;
    const char* strategy;
    bool retain_keys;
    const char* merge_key;
    bool found;  // a schema below the field
  };
  const Case cases[] = {
      {&apps, "Deployment", "spec.template.spec.containers[]", "merge", false, "name", true},
      {&apps, "Deployment", "spec.template.spec.containers[].ports[]", "merge", false, "containerPort", true},
      {&apps, "Deployment", "spec.template.spec.containers[].env[]", "merge", false, "name", true},
      {&apps, "Deployment", "spec.template.spec.containers[].args[]", "", false, "", true},
      {&apps, "Deployment", "spec.template.spec.volumes[]", "merge", true, "name", true},
      {&apps, "Deployment", "spec.strategy", "", true, "", true},
      {&apps, "Deployment", "metadata.finalizers[]", "merge", false, "", true},
      {&apps, "Deployment", "metadata.labels", "", false, "", true},
      {&apps, "Deployment", "spec.selector", "", false, "", true},
      {&apps, "Deployment", "spec.template.spec.containers[].resources.limits", "", false, "", true},
      {&apps, "Deployment", "spec.nothing", "", false, "", false},
      {&core, "Service", "spec.ports[]", "merge", false, "port", true},
      {&core, "Service", "spec.selector", "", false, "", true},
      {&widgets, "Widget", "spec.parts[]", "", false, "", true},
  };
  for (const auto& c : cases) {
    const std::string_view group = c.doc == &core ? "" : c.doc == &apps ? "apps" : "example.com";
    const auto root = c.doc->kind(group, "v1", c.kind);
    ASSERT_FALSE(root.empty()) << c.kind;
    bool found = false;
    const auto meta = meta_at(root, c.path, found);
    EXPECT_EQ(meta.strategy, c.strategy) << c.path;
    EXPECT_EQ(meta.retain_keys, c.retain_keys) << c.path;
    EXPECT_EQ(meta.merge_key, c.merge_key) << c.path;
    EXPECT_EQ(found, c.found) << c.path;
  }
}

TEST(PatchSchema, TellsWhichKindsTakeAStrategicMerge) {
  const GroupVersionSchema apps(read_json("apps-v1-deployment.json"));
  const GroupVersionSchema widgets(read_json("example-v1-widget.json"));
  EXPECT_TRUE(apps.takes_strategic_merge("apps", "v1", "Deployment"));
  EXPECT_FALSE(apps.takes_strategic_merge("apps", "v1", "StatefulSet"));  // not in this document
  EXPECT_FALSE(apps.takes_strategic_merge("apps", "v2", "Deployment"));
  EXPECT_FALSE(widgets.takes_strategic_merge("example.com", "v1", "Widget"));
  EXPECT_TRUE(apps.kind("apps", "v1", "StatefulSet").empty());
  EXPECT_FALSE(widgets.kind("example.com", "v1", "Widget").empty());

  const GroupVersionSchema odd(bj::parse(R"({"components":{"schemas":{"x":{"$ref":"elsewhere#/y"}}},"paths":7})"));
  EXPECT_FALSE(odd.takes_strategic_merge("", "v1", "X"));
  EXPECT_TRUE(odd.kind("", "v1", "X").empty());
}

}  // namespace
}  // namespace lumavane::kube::apply
