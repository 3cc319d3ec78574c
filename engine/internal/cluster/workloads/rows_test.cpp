// Rows built from objects as the API server returns them (testdata holds
// objects read from a real cluster) and from small objects that show one rule.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/object.hpp>

#include "cluster/workloads/cronjob_summary.hpp"
#include "cluster/workloads/daemonset_summary.hpp"
#include "cluster/workloads/deployment_summary.hpp"
#include "cluster/workloads/job_summary.hpp"
#include "cluster/workloads/replicaset_summary.hpp"
#include "cluster/workloads/statefulset_summary.hpp"
#include "cluster/workloads/test_support.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::workloads {
namespace {

using testing::at;
using testing::fixture;
using testing::json_of;
using Strings = std::vector<std::string>;

std::vector<std::string> keys_of(const bj::value& v) {
  std::vector<std::string> keys;
  for (const auto& kv : v.as_object()) keys.emplace_back(kv.key());
  return keys;
}

class RowsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_utc(); }
};

// The rows of the captured objects, and of objects with nothing set, exactly
// as they go on the wire: member order, left-out members and number forms.
TEST_F(RowsTest, TheWireFormOfEveryKindStaysAsWritten) {
  const auto now = at("2026-12-15T10:41:18Z");
  const bj::value empty = bj::object();
  const std::vector<bj::value> rows = {
      json::to_value(convertDeploymentToSummary(fixture("deployment.json"), now)),
      json::to_value(convertReplicaSetToSummary(fixture("replicaset.json"), now)),
      json::to_value(convertStatefulSetToSummary(fixture("statefulset.json"), now)),
      json::to_value(convertDaemonSetToSummary(fixture("daemonset.json"), now)),
      json::to_value(convertJobToSummary(fixture("job.json"), now)),
      json::to_value(convertCronJobToSummary(fixture("cronjob.json"), now)),
      json::to_value(convertDeploymentToSummary(empty, now)),
      json::to_value(convertJobToSummary(empty, now)),
      json::to_value(convertCronJobToSummary(empty, now)),
      json::to_value(convertStatefulSetToSummary(empty, now)),
  };
  std::ifstream golden(std::string(LUMAVANE_WORKLOADS_TESTDATA) + "/rows.golden.jsonl");
  std::string line;
  for (const auto& row : rows) {
    ASSERT_TRUE(std::getline(golden, line));
    EXPECT_EQ(json::write(row), line);
  }
}

TEST_F(RowsTest, DeploymentFromTheApiServer) {
  auto row = convertDeploymentToSummary(fixture("deployment.json"), at("2026-12-15T10:41:18Z"));
  EXPECT_EQ(row.meta.name, "web");
  EXPECT_EQ(row.meta.ns, "fixtures");
  EXPECT_EQ(row.status, "Healthy");
  EXPECT_EQ(row.ready, "2/2");
  EXPECT_EQ(row.meta.age, "1h");
  EXPECT_EQ(row.meta.creationTimestamp, "2026-12-15T09:41:18Z");
  // Two containers share one image.
  EXPECT_EQ(row.images, (Strings{"registry.example/web:1.4", "registry.example/proxy:2"}));
  EXPECT_EQ(row.revision, "1");
  EXPECT_EQ(row.strategy, "RollingUpdate");
  ASSERT_EQ(row.conditions.size(), 2u);
  EXPECT_EQ(row.conditions[0].lastUpdateTime, "2026-12-15T09:41:18Z");

  auto v = json::to_value(row);
  EXPECT_EQ(keys_of(v), (Strings{"name",
                                 "namespace",
                                 "status",
                                 "ready",
                                 "desiredReplicas",
                                 "readyReplicas",
                                 "updatedReplicas",
                                 "availableReplicas",
                                 "unavailableReplicas",
                                 "age",
                                 "creationTimestamp",
                                 "images",
                                 "selector",
                                 "strategy",
                                 "revision",
                                 "paused",
                                 "generation",
                                 "observedGeneration",
                                 "conditions",
                                 "labels",
                                 "annotations"}));
  EXPECT_EQ(json::write(v.at("conditions").at(0)),
            R"({"type":"Available","status":"True","reason":"MinimumReplicasAvailable",)"
            R"("message":"Deployment has minimum availability.","lastUpdateTime":"2026-12-15T09:41:18Z",)"
            R"("lastTransitionTime":"2026-12-15T09:41:18Z"})");
}

TEST_F(RowsTest, DeploymentDefaultsAndOmittedMembers) {
  auto row = json::to_value(convertDeploymentToSummary(
      json_of(R"({"metadata":{"name":"d","namespace":"n"},"spec":{"selector":{"matchExpressions":[
          {"key":"app","operator":"Exists"}]}}})"),
      at("2024-03-01T10:00:00Z")));
  EXPECT_EQ(row.at("ready"), "0/1");
  EXPECT_EQ(row.at("desiredReplicas"), 1);
  EXPECT_EQ(row.at("images"), bj::array());
  EXPECT_EQ(row.at("strategy"), "RollingUpdate");
  EXPECT_EQ(row.at("creationTimestamp"), "0001-01-01T00:00:00Z");
  for (const char* key : {"selector", "revision", "conditions", "labels", "annotations"}) {
    EXPECT_FALSE(row.as_object().contains(key)) << key;
  }
}

TEST_F(RowsTest, ReplicaSetOwnedByItsDeployment) {
  auto row = convertReplicaSetToSummary(fixture("replicaset.json"), at("2026-12-15T09:42:00Z"));
  EXPECT_EQ(row.status, "Healthy");
  EXPECT_EQ(row.ready, "2/2");
  EXPECT_EQ(row.currentReplicas, 2);
  EXPECT_EQ(row.ownerDeployment, "web");
  EXPECT_EQ(row.revision, "1");
  EXPECT_EQ(row.meta.age, "42s");

  const struct {
    const char* name;
    const char* owners;
    const char* owner;
  } cases[] = {
      {"not marked as controller", R"([{"kind":"Deployment","name":"web"}])", "web"},
      {"first Deployment owner", R"([{"kind":"Rollout","name":"r"},{"kind":"Deployment","name":"a"},
          {"kind":"Deployment","name":"b"}])",
       "a"},
      {"kind compared exactly", R"([{"kind":"deployment","name":"web"}])", ""},
      {"no owners", R"([])", ""},
  };
  for (const auto& c : cases) {
    auto rs = json_of(std::string(R"({"metadata":{"ownerReferences":)") + c.owners + "}}");
    auto v = json::to_value(convertReplicaSetToSummary(rs, at("2024-03-01T10:00:00Z")));
    if (*c.owner) {
      EXPECT_EQ(v.at("ownerDeployment"), c.owner) << c.name;
    } else {
      EXPECT_FALSE(v.as_object().contains("ownerDeployment")) << c.name;
    }
  }
}

TEST_F(RowsTest, StatefulSetFromTheApiServer) {
  auto row = convertStatefulSetToSummary(fixture("statefulset.json"), at("2026-12-15T09:41:30Z"));
  // Its one pod waits for a volume that no provisioner makes.
  EXPECT_EQ(row.status, "Degraded");
  EXPECT_EQ(row.ready, "0/1");
  EXPECT_EQ(row.serviceName, "db");
  EXPECT_EQ(row.volumeClaimTemplates, (Strings{"data"}));
  EXPECT_EQ(row.podManagementPolicy, "OrderedReady");
  EXPECT_EQ(row.updateStrategy, "RollingUpdate");
  EXPECT_EQ(row.currentRevision, "db-8997567c9");
  EXPECT_EQ(row.persistentVolumeClaimRetentionWhenDeleted, "Retain");
}

TEST_F(RowsTest, StatefulSetDefaults) {
  auto row = json::to_value(convertStatefulSetToSummary(json_of(R"({"spec":{"replicas":3,"updateStrategy":{
      "rollingUpdate":{"maxUnavailable":"25%"}}},"status":{"readyReplicas":3}})"),
                                                        at("2024-03-01T10:00:00Z")));
  EXPECT_EQ(row.at("volumeClaimTemplates"), bj::array());
  EXPECT_EQ(row.at("persistentVolumeClaimRetentionWhenDeleted"), "Retain");
  EXPECT_EQ(row.at("persistentVolumeClaimRetentionWhenScaled"), "Retain");
  EXPECT_EQ(row.at("podManagementPolicy"), "OrderedReady");
  EXPECT_EQ(row.at("revisionHistoryLimit"), 10);
  EXPECT_EQ(row.at("partition"), 0);
  EXPECT_EQ(row.at("maxUnavailable"), "25%");
  EXPECT_EQ(row.at("ordinalsStart"), 0);
  EXPECT_FALSE(row.as_object().contains("serviceName"));
  EXPECT_FALSE(row.as_object().contains("currentRevision"));
}

TEST_F(RowsTest, DaemonSetFromTheApiServer) {
  auto row = convertDaemonSetToSummary(fixture("daemonset.json"), at("2026-12-15T09:41:30Z"));
  EXPECT_EQ(row.status, "Healthy");
  EXPECT_EQ(row.ready, "2/2");
  EXPECT_EQ(row.nodeSelector, (StringMap{{"kubernetes.io/os", "linux"}}));
  EXPECT_EQ(row.maxUnavailable, "10%");
  EXPECT_EQ(row.maxSurge, "0");
}

TEST_F(RowsTest, DaemonSetRolloutLimits) {
  const struct {
    const char* name;
    const char* strategy;
    const char* maxUnavailable;
    const char* maxSurge;
  } cases[] = {
      {"on delete", R"({"type":"OnDelete","rollingUpdate":{"maxUnavailable":3}})", "-", "-"},
      {"rolling without a block", R"({"type":"RollingUpdate"})", "1", "0"},
      {"type unset means rolling", R"({})", "1", "0"},
      {"integer limits", R"({"type":"RollingUpdate","rollingUpdate":{"maxUnavailable":2,"maxSurge":1}})", "2", "1"},
      {"percent limits", R"({"rollingUpdate":{"maxUnavailable":"10%","maxSurge":"25%"}})", "10%", "25%"},
  };
  for (const auto& c : cases) {
    auto ds = json_of(std::string(R"({"spec":{"updateStrategy":)") + c.strategy + "}}");
    auto row = convertDaemonSetToSummary(ds, at("2024-03-01T10:00:00Z"));
    EXPECT_EQ(row.maxUnavailable, c.maxUnavailable) << c.name;
    EXPECT_EQ(row.maxSurge, c.maxSurge) << c.name;
  }
  auto empty = convertDaemonSetToSummary(json_of("{}"), at("2024-03-01T10:00:00Z"));
  EXPECT_EQ(empty.status, "Healthy");
  EXPECT_EQ(empty.ready, "0/0");
}

TEST_F(RowsTest, ConditionWithoutTransitionTimeHasNoKey) {
  auto row = json::to_value(convertReplicaSetToSummary(
      json_of(R"({"status":{"conditions":[{"type":"ReplicaFailure","status":"True","reason":"FailedCreate"}]}})"),
      at("2024-03-01T10:00:00Z")));
  EXPECT_EQ(json::write(row.at("conditions")),
            R"([{"type":"ReplicaFailure","status":"True","reason":"FailedCreate"}])");
}

TEST_F(RowsTest, ImagesOncePerTextWithoutEmptyOnes) {
  auto row = convertDeploymentToSummary(json_of(R"({"spec":{"template":{"spec":{
      "initContainers":[{"image":"init:1"}],
      "containers":[{"image":"a:1"},{"image":""},{"image":"b:2"},{"image":"a:1"},{"name":"no-image"}]}}}})"),
                                        at("2024-03-01T10:00:00Z"));
  EXPECT_EQ(row.images, (Strings{"a:1", "b:2"}));
}

TEST_F(RowsTest, JobFromTheApiServer) {
  auto row = convertJobToSummary(fixture("job.json"), at("2026-12-15T12:00:00Z"));
  // A true SuccessCriteriaMet comes before Complete.
  EXPECT_EQ(row.status, "Complete");
  EXPECT_EQ(row.completions, "1/1");
  EXPECT_EQ(row.duration, "1s");
  EXPECT_EQ(row.startTime, "2026-12-15T09:41:18Z");
  EXPECT_EQ(row.completionTime, "2026-12-15T09:41:19Z");
  EXPECT_EQ(row.images, (Strings{"registry.example/migrate:7"}));
  EXPECT_EQ(row.selector.count("batch.kubernetes.io/controller-uid"), 1u);
  ASSERT_EQ(row.conditions.size(), 2u);
  EXPECT_EQ(row.conditions[1].lastProbeTime, "2026-12-15T09:41:19Z");

  auto v = json::to_value(row);
  EXPECT_EQ(keys_of(v), (Strings{"name",
                                 "namespace",
                                 "status",
                                 "completions",
                                 "desiredCompletions",
                                 "active",
                                 "succeeded",
                                 "failed",
                                 "duration",
                                 "age",
                                 "creationTimestamp",
                                 "startTime",
                                 "completionTime",
                                 "images",
                                 "selector",
                                 "parallelism",
                                 "backoffLimit",
                                 "activeDeadlineSeconds",
                                 "ttlSecondsAfterFinished",
                                 "suspend",
                                 "completionMode",
                                 "conditions",
                                 "labels",
                                 "annotations"}));
}

TEST_F(RowsTest, JobDefaultsWhenNothingIsSet) {
  auto v = json::to_value(
      convertJobToSummary(json_of(R"({"metadata":{"name":"once","namespace":"n"}})"), at("2024-03-01T10:00:00Z")));
  EXPECT_EQ(v.at("status"), "Pending");
  EXPECT_EQ(v.at("completions"), "0/1");
  EXPECT_EQ(v.at("desiredCompletions"), 1);
  EXPECT_EQ(v.at("parallelism"), 1);
  EXPECT_EQ(v.at("backoffLimit"), 6);
  EXPECT_EQ(v.at("activeDeadlineSeconds"), 0);
  EXPECT_EQ(v.at("ttlSecondsAfterFinished"), 0);
  EXPECT_EQ(v.at("completionMode"), "NonIndexed");
  EXPECT_EQ(v.at("suspend"), false);
  EXPECT_EQ(v.at("duration"), "");
  EXPECT_EQ(v.at("images"), bj::array());
  EXPECT_EQ(json::write(v.at("selector")), R"({"job-name":"once"})");
  for (const char* key : {"startTime", "completionTime", "ownerCronJob", "conditions", "labels", "annotations"}) {
    EXPECT_FALSE(v.as_object().contains(key)) << key;
  }
}

TEST_F(RowsTest, JobDuration) {
  const struct {
    const char* name;
    const char* status;
    const char* now;
    const char* duration;
  } cases[] = {
      {"running grows with the clock", R"({"startTime":"2024-03-01T10:00:00Z"})", "2024-03-01T10:05:30Z", "5m"},
      {"running, later", R"({"startTime":"2024-03-01T10:00:00Z"})", "2024-03-01T13:00:00Z", "3h"},
      {"finished", R"({"startTime":"2024-03-01T10:00:00Z","completionTime":"2024-03-01T10:00:42Z"})",
       "2024-03-09T00:00:00Z", "42s"},
      {"end before start counts as the start",
       R"({"startTime":"2024-03-01T10:00:00Z","completionTime":"2024-03-01T09:00:00Z"})", "2024-03-02T00:00:00Z", "0s"},
      {"never started", R"({"completionTime":"2024-03-01T10:00:42Z"})", "2024-03-02T00:00:00Z", ""},
  };
  for (const auto& c : cases) {
    auto job = json_of(std::string(R"({"status":)") + c.status + "}");
    EXPECT_EQ(convertJobToSummary(job, at(c.now)).duration, c.duration) << c.name;
  }
}

TEST_F(RowsTest, JobCreatedByACronJob) {
  auto row = convertJobToSummary(json_of(R"({"metadata":{"ownerReferences":[{"kind":"Workflow","name":"w"},
      {"kind":"CronJob","name":"nightly-backup","controller":false}]}})"),
                                 at("2024-03-01T10:00:00Z"));
  EXPECT_EQ(row.ownerCronJob, "nightly-backup");
}

TEST_F(RowsTest, CronJobFromTheApiServer) {
  auto row = convertCronJobToSummary(fixture("cronjob.json"), at("2026-12-15T09:41:30Z"));
  EXPECT_EQ(row.status, "Idle");
  EXPECT_EQ(row.schedule, "0 3 * * *");
  EXPECT_EQ(row.images, (Strings{"registry.example/backup:1"}));
  auto v = json::to_value(row);
  // The template sets only backoffLimit; no default stands in for the others.
  EXPECT_EQ(v.at("backoffLimit"), 2);
  for (const char* key : {"parallelism", "completions", "activeDeadlineSeconds", "ttlSecondsAfterFinished", "selector",
                          "timeZone", "lastScheduleTime", "lastSuccessfulTime"}) {
    EXPECT_FALSE(v.as_object().contains(key)) << key;
  }
}

TEST_F(RowsTest, CronJobDefaults) {
  auto v = json::to_value(convertCronJobToSummary(
      json_of(R"({"metadata":{"name":"c"},"spec":{"schedule":"@hourly","jobTemplate":{"spec":{"parallelism":0}}},
          "status":{"active":[{"name":"c-1"}],"lastScheduleTime":"2024-03-01T09:00:00Z"}})"),
      at("2024-03-01T10:00:00Z")));
  EXPECT_EQ(v.at("status"), "Active");
  EXPECT_EQ(v.at("activeJobs"), 1);
  EXPECT_EQ(v.at("concurrencyPolicy"), "Allow");
  EXPECT_EQ(v.at("startingDeadlineSeconds"), 0);
  EXPECT_EQ(v.at("successfulJobHistoryLimit"), 3);
  EXPECT_EQ(v.at("failedJobHistoryLimit"), 1);
  EXPECT_EQ(v.at("suspend"), false);
  EXPECT_EQ(v.at("lastScheduleTime"), "2024-03-01T09:00:00Z");
  // Set to zero is still set.
  EXPECT_EQ(v.at("parallelism"), 0);
  EXPECT_FALSE(v.as_object().contains("timeZone"));
  EXPECT_EQ(keys_of(v),
            (Strings{"name", "namespace", "status", "schedule", "suspend", "concurrencyPolicy",
                     "startingDeadlineSeconds", "successfulJobHistoryLimit", "failedJobHistoryLimit", "activeJobs",
                     "lastScheduleTime", "age", "creationTimestamp", "images", "parallelism"}));
}

TEST_F(RowsTest, RowsSortByNamespaceThenName) {
  std::vector<JobSummary> rows;
  for (const char* id : {"b/y", "a/y", "b/x", "a/x"}) {
    JobSummary r;
    r.meta.ns = std::string(id, 1);
    r.meta.name = std::string(id + 2);
    rows.push_back(r);
  }
  sort_by_namespace_and_name(rows);
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.meta.ns + "/" + r.meta.name);
  EXPECT_EQ(order, (Strings{"a/x", "a/y", "b/x", "b/y"}));
}

}  // namespace
}  // namespace lumavane::cluster::workloads
