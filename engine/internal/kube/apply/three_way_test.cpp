#include "kube/apply/three_way.hpp"

#include <map>
#include <memory>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "json/same.hpp"
#include "kube/apply/testdata.hpp"

namespace lumavane::kube::apply {
namespace {

namespace bj = boost::json;
using test_data::read_json;

// Each case holds what kubectl diff read (the live object, its
// last-applied configuration, the manifest) and the patch it sent to the
// server for it, recorded from a real cluster.
TEST(ThreeWay, SendsThePatchKubectlSends) {
  std::map<std::string, std::unique_ptr<GroupVersionSchema>> docs;
  const auto cases = read_json("three-way-cases.json");
  ASSERT_FALSE(cases.as_array().empty());
  for (const auto& entry : cases.as_array()) {
    const auto& c = entry.as_object();
    const std::string name(c.at("name").as_string());
    const std::string file(c.at("schema").as_string());
    if (!docs.contains(file)) docs[file] = std::make_unique<GroupVersionSchema>(read_json(file));
    const auto& doc = *docs[file];
    const auto group = c.at("group").as_string(), version = c.at("version").as_string(),
               kind = c.at("kind").as_string();
    const auto& current = c.at("current").as_object();

    auto original = original_configuration(current);
    ASSERT_TRUE(original.ok()) << name;
    const auto* recorded = c.at("original").if_object();
    ASSERT_EQ(original->has_value(), recorded != nullptr) << name;
    if (recorded) {
      EXPECT_TRUE(json::same(**original, *recorded)) << name;
    }

    const auto modified = modified_configuration(c.at("manifest").as_object());
    const bool strategic = c.at("patchType").as_string() == "application/strategic-merge-patch+json";
    EXPECT_EQ(doc.takes_strategic_merge(group, version, kind), strategic) << name;
    const bj::object* base = original->has_value() ? &**original : nullptr;
    bj::object patch;
    if (strategic) {
      auto p = strategic_three_way(base, modified, current, doc.kind(group, version, kind));
      ASSERT_TRUE(p.ok()) << name << ": " << p.error().text();
      patch = std::move(*p);
    } else {
      patch = json_merge_three_way(base, modified, current);
    }
    EXPECT_TRUE(json::same(patch, c.at("patch")))
        << name << "\n got: " << bj::serialize(patch) << "\nwant: " << bj::serialize(c.at("patch"));
  }
}

TEST(ThreeWay, NothingToSendWhenTheManifestMatches) {
  const GroupVersionSchema doc(read_json("apps-v1-deployment.json"));
  const auto schema = doc.kind("apps", "v1", "Deployment");
  const auto manifest = bj::parse(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"a",
    "labels":{"x":"1"}},"spec":{"template":{"spec":{"containers":[{"name":"c","image":"i",
    "ports":[{"containerPort":80}]}]}}}})")
                            .as_object();
  auto live = manifest;
  live["metadata"].as_object()["uid"] = "u";
  live["metadata"].as_object()["annotations"] = bj::object{{"note", "set by someone else"}};
  live["spec"].as_object()["replicas"] = 1;
  auto& container = live["spec"].as_object()["template"].as_object()["spec"].as_object()["containers"].as_array()[0];
  container.as_object()["ports"].as_array()[0].as_object()["protocol"] = "TCP";
  const auto modified = modified_configuration(manifest);
  auto patch = strategic_three_way(&modified, modified, live, schema);
  ASSERT_TRUE(patch.ok()) << patch.error().text();
  EXPECT_TRUE(patch->empty()) << bj::serialize(*patch);
  // A merge patch replaces lists whole, so the port's defaulted protocol
  // makes it send the containers.
  auto containers = manifest.at("spec").at("template").at("spec").at("containers");
  EXPECT_TRUE(json::same(json_merge_three_way(&modified, modified, live),
                         bj::object{{"spec", {{"template", {{"spec", {{"containers", containers}}}}}}}}));
}

TEST(ThreeWay, RefusesListsKubectlRefuses) {
  const GroupVersionSchema doc(read_json("apps-v1-deployment.json"));
  const auto schema = doc.kind("apps", "v1", "Deployment");
  struct Case {
    const char* current;
    const char* modified;
    const char* error;
  };
  const Case cases[] = {
      {R"({"spec":{"template":{"spec":{"containers":[{"name":"a"}]}}}})",
       R"({"spec":{"template":{"spec":{"containers":[{"image":"x"}]}}}})", "does not contain declared merge key"},
      {R"({"metadata":{"finalizers":["a"]}})", R"({"metadata":{"finalizers":["a",1]}})",
       "list element types are not identical"},
      {R"({"metadata":{"finalizers":["a"]}})", R"({"metadata":{"finalizers":[["a"]]}})", "lists of lists"},
  };
  for (const auto& c : cases) {
    auto patch =
        strategic_three_way(nullptr, bj::parse(c.modified).as_object(), bj::parse(c.current).as_object(), schema);
    ASSERT_FALSE(patch.ok()) << c.modified;
    EXPECT_NE(patch.error().text().find(c.error), std::string::npos) << patch.error().text();
  }
}

TEST(ThreeWay, ReadsTheLastAppliedAnnotation) {
  struct Case {
    const char* live;
    bool ok;
    const char* want;  // null: no configuration
  };
  const Case cases[] = {
      {R"({"metadata":{}})", true, nullptr},
      {R"({"metadata":{"annotations":{"a":"b"}}})", true, nullptr},
      {R"({"metadata":{"annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{\"kind\":\"X\"}\n"}}})",
       true, R"({"kind":"X"})"},
      {R"({"metadata":{"annotations":{"kubectl.kubernetes.io/last-applied-configuration":""}}})", true, "{}"},
      {R"({"metadata":{"annotations":{"kubectl.kubernetes.io/last-applied-configuration":"[1]"}}})", false, nullptr},
      {R"({"metadata":{"annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{"}}})", false, nullptr},
  };
  for (const auto& c : cases) {
    auto original = original_configuration(bj::parse(c.live).as_object());
    ASSERT_EQ(original.ok(), c.ok) << c.live;
    if (!c.ok) continue;
    ASSERT_EQ(original->has_value(), c.want != nullptr) << c.live;
    if (c.want) {
      EXPECT_TRUE(json::same(**original, bj::parse(c.want))) << c.live;
    }
  }
  const auto modified = modified_configuration(
      bj::parse(R"({"metadata":{"annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{}","k":"v"}}})")
          .as_object());
  EXPECT_TRUE(json::same(modified, bj::parse(R"({"metadata":{"annotations":{"k":"v"}}})")));
  EXPECT_TRUE(json::same(modified_configuration(bj::parse(R"({"kind":"X"})").as_object()),
                         bj::parse(R"({"kind":"X","metadata":{"annotations":{}}})")));
}

TEST(ThreeWay, FirstPatchedFieldNamesWhereThePatchFirstTouches) {
  struct Case {
    const char* patch;
    const char* want;
  };
  const Case cases[] = {
      {"{}", ""},
      {R"({"spec":{"replicas":2},"metadata":{"labels":{"tier":null}}})", "metadata.labels.tier"},
      {R"({"spec":{"strategy":{"$retainKeys":["type"],"type":"Recreate"}}})", "spec.strategy"},
      {R"({"metadata":{"$deleteFromPrimitiveList/finalizers":["a"],"finalizers":["b"]}})", "metadata.finalizers"},
      {R"({"spec":{"$setElementOrder/ports":[{"port":80}],"ports":[{"port":80,"name":"x"}]}})", "spec.ports"},
      {R"({"data":{}})", "data"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_patched_field(bj::parse(c.patch).as_object()), c.want) << c.patch;
  }
}

}  // namespace
}  // namespace lumavane::kube::apply
