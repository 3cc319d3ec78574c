#include "cluster/workloads/restart_annotation.hpp"

#include <gtest/gtest.h>

#include "cluster/workloads/test_support.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::workloads {
namespace {

using testing::at;
using testing::json_of;

TEST(RestartAnnotation, ValueIsUtcWithWholeSeconds) {
  // Not the local zone: the stamp is the same wherever the engine runs.
  ::setenv("TZ", "IST-5:30", 1);
  ::tzset();
  EXPECT_EQ(restartedAtValue(at("2024-03-01T14:05:09.987+01:00")), "2024-03-01T13:05:09Z");
  testing::use_utc();
}

TEST(RestartAnnotation, StampsThePodTemplate) {
  const struct {
    const char* name;
    const char* object;
    const char* annotations;
  } cases[] = {
      {"no template metadata", R"({"spec":{"template":{"spec":{}}}})",
       R"({"kubectl.kubernetes.io/restartedAt":"2024-03-01T13:05:09Z"})"},
      {"null annotations", R"({"spec":{"template":{"metadata":{"annotations":null}}}})",
       R"({"kubectl.kubernetes.io/restartedAt":"2024-03-01T13:05:09Z"})"},
      {"other annotations kept", R"({"spec":{"template":{"metadata":{"annotations":{"team":"a"}}}}})",
       R"({"team":"a","kubectl.kubernetes.io/restartedAt":"2024-03-01T13:05:09Z"})"},
      {"earlier restart replaced",
       R"({"spec":{"template":{"metadata":{"annotations":{"kubectl.kubernetes.io/restartedAt":"2020-01-01T00:00:00Z"}}}}})",
       R"({"kubectl.kubernetes.io/restartedAt":"2024-03-01T13:05:09Z"})"},
  };
  for (const auto& c : cases) {
    auto obj = json_of(c.object);
    ASSERT_TRUE(stampRestart(obj, at("2024-03-01T13:05:09Z")).ok()) << c.name;
    EXPECT_EQ(json::write(obj.at("spec").at("template").at("metadata").at("annotations")), c.annotations) << c.name;
  }
}

TEST(RestartAnnotation, ObjectWithoutTemplateIsRefused) {
  for (const char* text : {R"({})", R"({"spec":{}})", R"({"spec":{"template":"x"}})",
                           R"({"spec":{"template":{"metadata":{"annotations":[]}}}})"}) {
    auto obj = json_of(text);
    EXPECT_FALSE(stampRestart(obj, at("2024-03-01T13:05:09Z")).ok()) << text;
  }
}

}  // namespace
}  // namespace lumavane::cluster::workloads
