#include "cluster/workloads/restart_annotation.hpp"

#include <gtest/gtest.h>

#include "cluster/workloads/test_support.hpp"

namespace lumavane::cluster::workloads {
namespace {

using testing::at;

TEST(RestartAnnotation, ValueIsUtcWithWholeSeconds) {
  // Not the local zone: the stamp is the same wherever the engine runs.
  ::setenv("TZ", "IST-5:30", 1);
  ::tzset();
  EXPECT_EQ(restartedAtValue(at("2024-03-01T14:05:09.987+01:00")), "2024-03-01T13:05:09Z");
  testing::use_utc();
}

TEST(RestartAnnotation, PatchSetsOnlyTheTemplateAnnotation) {
  EXPECT_EQ(
      restartPatch(at("2024-03-01T13:05:09Z")),
      R"({"spec":{"template":{"metadata":{"annotations":{"kubectl.kubernetes.io/restartedAt":"2024-03-01T13:05:09Z"}}}}})");
}

}  // namespace
}  // namespace lumavane::cluster::workloads
