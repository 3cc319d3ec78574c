/*
 * Checks the naming and construction of manually triggered jobs without a cluster. The name cases
 * run through one table with fixed timestamps, so results do not depend on the clock. The builder
 * is tested once with a fixture for the full shape and once with a small inline object for missing
 * and conflicting template parts. Several checks compare JSON as written text, so key order
 * matters there.
 */
#include "cluster/workloads/cronjob_trigger.hpp"

#include <string>

#include <gtest/gtest.h>
#include <boost/json/object.hpp>

#include "cluster/workloads/test_support.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::workloads {
namespace {

using testing::fixture;
using testing::json_of;

TEST(ManualJobName, FitsSixtyThreeBytesWithoutDoubleDashes) {
  const std::string sixty(60, 'a');
  // The dash is byte 45, exactly where a ten-digit time cuts the name, so the cut leaves a
  // trailing dash that must go: 44 letters remain.
  const std::string dash_at_45 = std::string(44, 'b') + "-" + std::string(15, 'c');
  const struct {
    const char* name;
    std::string cron_job;
    std::int64_t unix_seconds;
    std::string job;
  } cases[] = {
      {"short name", "nightly-backup", 1710000000, "nightly-backup-manual-1710000000"},
      {"sixty bytes cut to forty-five", sixty, 1710000000, std::string(45, 'a') + "-manual-1710000000"},
      {"cut that ends in a dash", dash_at_45, 1710000000, std::string(44, 'b') + "-manual-1710000000"},
      {"trailing dashes of an uncut name", "report--", 1710000000, "report-manual-1710000000"},
      {"only dashes", "---", 1710000000, "cronjob-manual-1710000000"},
      {"empty name", "", 1710000000, "cronjob-manual-1710000000"},
      {"short time gives more room", std::string(70, 'x'), 7, std::string(54, 'x') + "-manual-7"},
  };
  for (const auto& c : cases) {
    auto name = manualJobName(c.cron_job, c.unix_seconds);
    EXPECT_EQ(name, c.job) << c.name;
    // Checks the limit apart from the expected text, so a wrong table entry cannot hide an
    // overlong name.
    EXPECT_LE(name.size(), 63u) << c.name;
  }
}

TEST(BuildJobFromCronJob, TemplateMetadataAndSpecWithOneControllerOwner) {
  auto cron_job = fixture("cronjob.json");
  auto job = buildJobFromCronJob(cron_job, "nightly-backup-manual-1710000000");
  const auto& meta = job.at("metadata").as_object();
  EXPECT_EQ(meta.at("name"), "nightly-backup-manual-1710000000");
  EXPECT_EQ(meta.at("namespace"), "fixtures");
  // The template's labels and annotations, not the cron job's own.
  EXPECT_EQ(json::write(meta.at("labels")), R"({"team":"ops"})");
  // The template's own note comes first because the mark is added after the copy.
  EXPECT_EQ(json::write(meta.at("annotations")), R"({"note":"backup","cronjob.kubernetes.io/instantiate":"manual"})");
  EXPECT_EQ(json::write(meta.at("ownerReferences")),
            R"([{"apiVersion":"batch/v1","kind":"CronJob","name":"nightly-backup",)"
            R"("uid":")" +
                std::string(cron_job.at("metadata").at("uid").as_string()) +
                R"(","controller":true,"blockOwnerDeletion":true}])");
  // Name, namespace, labels, annotations and owner references; a sixth key would mean that
  // something else got into the metadata.
  EXPECT_EQ(meta.size(), 5u) << json::write(job);
  EXPECT_EQ(job.at("spec"), cron_job.at("spec").at("jobTemplate").at("spec"));
}

// The inline cron job has a label of its own, a template finalizer and a mark already set, but no
// template labels or spec.
TEST(BuildJobFromCronJob, ManualMarkReplacesTheTemplatesValue) {
  auto job = buildJobFromCronJob(
      json_of(R"({"metadata":{"name":"c","namespace":"n","uid":"u","labels":{"own":"x"}},"spec":{"jobTemplate":{
          "metadata":{"annotations":{"cronjob.kubernetes.io/instantiate":"scheduled"},"finalizers":["f"]}}}})"),
      "c-manual-1");
  const auto& meta = job.at("metadata").as_object();
  EXPECT_EQ(json::write(meta.at("annotations")), R"({"cronjob.kubernetes.io/instantiate":"manual"})");
  EXPECT_EQ(json::write(meta.at("labels")), "{}");
  EXPECT_FALSE(meta.contains("finalizers"));
  // A template without a spec gives an empty object, not null or a missing key.
  EXPECT_EQ(job.at("spec"), boost::json::object());
}

}  // namespace
}  // namespace lumavane::cluster::workloads
