/*
 * Checks the YAML view of an object by parsing the text back and comparing parts of it with the
 * source.
 */
#include "cluster/rows/object_yaml.hpp"

#include "cluster/workloads/row_fields.hpp"

#include <gtest/gtest.h>

#include "cluster/workloads/test_support.hpp"
#include "kube/util/yaml_to_json.hpp"

namespace lumavane::cluster::workloads {
namespace {

TEST(ObjectYaml, LiveObjectWithKindAndNoManagedFields) {
  auto object = testing::fixture("deployment.json");
  // With both members gone, the header can only come from the arguments passed to objectYaml.
  object.as_object().erase("kind");
  object.as_object().erase("apiVersion");
  auto text = objectYaml(object, "Deployment", "apps/v1");

  // Searching backwards from position 0 can match only at the start, so this tests the prefix,
  // including the order of its lines.
  EXPECT_EQ(text.rfind("apiVersion: apps/v1\nkind: Deployment\nmetadata:\n", 0), 0u) << text;
  auto back = kube::yaml_to_json(text);
  // Parsing must succeed before `back` is dereferenced below.
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_FALSE(back->at("metadata").as_object().contains("managedFields"));
  EXPECT_EQ(back->at("status"), object.at("status"));
  EXPECT_EQ(back->at("metadata").at("resourceVersion"), object.at("metadata").at("resourceVersion"));
  EXPECT_EQ(back->at("metadata").at("annotations"), object.at("metadata").at("annotations"));
}

}  // namespace
}  // namespace lumavane::cluster::workloads
