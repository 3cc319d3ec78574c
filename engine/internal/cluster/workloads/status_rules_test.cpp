// The display status of every workload kind, one table per rule.

#include <gtest/gtest.h>

#include "cluster/workloads/cronjob_summary.hpp"
#include "cluster/workloads/daemonset_summary.hpp"
#include "cluster/workloads/deployment_summary.hpp"
#include "cluster/workloads/job_summary.hpp"
#include "cluster/workloads/replicaset_summary.hpp"
#include "cluster/workloads/statefulset_summary.hpp"
#include "cluster/workloads/test_support.hpp"

namespace lumavane::cluster::workloads {
namespace {

using testing::json_of;

// One table row: a label printed when the check fails, the API object as JSON text, and the exact
// status word expected for it.
struct Case {
  const char* name;
  const char* object;
  const char* status;
};

// A condition counts only if its type is Complete or Failed and its status is exactly "True";
// lower-case "true" leaves the job "Pending". Such a condition outranks suspend, and suspend
// outranks activity, so a suspended job with one active pod is still "Suspended". After that,
// either active pods or a start time is enough for "Running".
TEST(JobStatus, FirstTrueTerminalConditionThenSuspendThenActivity) {
  // The row with Failed listed before Complete, both "True", expects "Failed", while the row with
  // SuccessCriteriaMet first shows that other types do not stop the search.
  const Case cases[] = {
      {"nothing at all", R"({})", "Pending"},
      {"complete", R"({"status":{"conditions":[{"type":"Complete","status":"True"}]}})", "Complete"},
      {"failed", R"({"status":{"conditions":[{"type":"Failed","status":"True"}]}})", "Failed"},
      {"complete False but started",
       R"({"status":{"startTime":"2024-03-01T10:00:00Z","conditions":[{"type":"Complete","status":"False"}]}})",
       "Running"},
      {"other True type passed over",
       R"({"status":{"conditions":[{"type":"SuccessCriteriaMet","status":"True"},{"type":"Complete","status":"True"}]}})",
       "Complete"},
      {"first terminal condition wins",
       R"({"status":{"conditions":[{"type":"Failed","status":"True"},{"type":"Complete","status":"True"}]}})",
       "Failed"},
      {"conditions before suspend",
       R"({"spec":{"suspend":true},"status":{"conditions":[{"type":"Failed","status":"True"}]}})", "Failed"},
      {"suspended never started", R"({"spec":{"suspend":true}})", "Suspended"},
      {"suspended while active", R"({"spec":{"suspend":true},"status":{"active":1}})", "Suspended"},
      {"suspend false is no suspend", R"({"spec":{"suspend":false}})", "Pending"},
      {"active pods", R"({"status":{"active":2}})", "Running"},
      {"started without active pods", R"({"status":{"startTime":"2024-03-01T10:00:00Z"}})", "Running"},
      {"condition status is exact", R"({"status":{"conditions":[{"type":"Complete","status":"true"}]}})", "Pending"},
  };
  // The check does not abort on failure, so one run reports each failing row, identified by its
  // label.
  for (const auto& c : cases) EXPECT_EQ(resolveJobStatus(json_of(c.object)), c.status) << c.name;
}

// Suspension hides running jobs: with one entry in the active list the result is "Active", but the
// same list under suspend gives "Suspended". An empty active list counts the same as none.
TEST(CronJobStatus, SuspendBeforeActiveJobs) {
  const Case cases[] = {
      {"idle", R"({"spec":{}})", "Idle"},
      {"empty active list", R"({"status":{"active":[]}})", "Idle"},
      {"one active job", R"({"status":{"active":[{"name":"j1"}]}})", "Active"},
      {"suspended with active jobs", R"({"spec":{"suspend":true},"status":{"active":[{"name":"j1"}]}})", "Suspended"},
      {"resumed", R"({"spec":{"suspend":false}})", "Idle"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveCronJobStatus(json_of(c.object)), c.status) << c.name;
}

// Paused comes first, then zero replicas, then a Progressing condition that is "False"; these win
// whatever the counts say. Next, reaching all the counts gives "Healthy" even if Available is
// "False". Only after that does an unavailable deployment become "Degraded", and only once its
// current generation has been observed.
TEST(DeploymentStatus, FirstMatchingRuleWins) {
  // The two generation rows differ in one number: generation 3 with observed 2 is "Progressing",
  // with observed 3 it is "Degraded". The row with 3 ready of 2 desired shows that a surplus still
  // counts as reached. Where a condition type appears twice, the later entry decides.
  const Case cases[] = {
      {"paused even at zero", R"({"spec":{"paused":true,"replicas":0}})", "Paused"},
      {"scaled down whatever the conditions",
       R"({"spec":{"replicas":0},"status":{"conditions":[{"type":"Progressing","status":"False"}]}})", "Scaled Down"},
      {"progressing False although all ready",
       R"({"spec":{"replicas":2},"status":{"updatedReplicas":2,"availableReplicas":2,"readyReplicas":2,
           "conditions":[{"type":"Progressing","status":"False"}]}})",
       "Degraded"},
      {"all counts reached although unavailable",
       R"({"spec":{"replicas":2},"status":{"updatedReplicas":2,"availableReplicas":2,"readyReplicas":3,
           "conditions":[{"type":"Available","status":"False"}]}})",
       "Healthy"},
      {"unavailable while the generation is not observed yet",
       R"({"metadata":{"generation":3},"spec":{"replicas":2},"status":{"observedGeneration":2,"updatedReplicas":2,
           "availableReplicas":1,"readyReplicas":2,"conditions":[{"type":"Progressing","status":"True"},
           {"type":"Available","status":"False"}]}})",
       "Progressing"},
      {"unavailable once observed",
       R"({"metadata":{"generation":3},"spec":{"replicas":2},"status":{"observedGeneration":3,"updatedReplicas":2,
           "availableReplicas":1,"readyReplicas":2,"conditions":[{"type":"Progressing","status":"True"},
           {"type":"Available","status":"False"}]}})",
       "Degraded"},
      {"the later Available condition decides",
       R"({"spec":{"replicas":2},"status":{"availableReplicas":1,"conditions":[{"type":"Available","status":"False"},
           {"type":"Available","status":"True"}]}})",
       "Progressing"},
      {"the later Progressing condition decides",
       R"({"spec":{"replicas":2},"status":{"conditions":[{"type":"Progressing","status":"True"},
           {"type":"Progressing","status":"False"}]}})",
       "Degraded"},
      {"one replica by default, none ready", R"({"spec":{}})", "Progressing"},
      {"one replica by default, ready", R"({"status":{"updatedReplicas":1,"availableReplicas":1,"readyReplicas":1}})",
       "Healthy"},
  };
  for (const auto& c : cases) {
    auto d = json_of(c.object);
    // The desired count comes from the same helper the rows rely on, so the objects without a
    // replicas field also test its default of 1.
    EXPECT_EQ(resolveDeploymentStatus(d, desiredReplicas(d)), c.status) << c.name;
  }
}

// A ReplicaFailure condition that is "True" gives "Degraded" even at 3 ready of 3. Otherwise the
// ready count alone separates the results for 3 desired: 0 is "Degraded", 1 is "Progressing" and 3
// is "Healthy".
TEST(ReplicaSetStatus, FailureThenReadyCounts) {
  const Case cases[] = {
      {"scaled down", R"({"spec":{"replicas":0}})", "Scaled Down"},
      {"none ready", R"({"spec":{"replicas":3},"status":{"readyReplicas":0}})", "Degraded"},
      {"some ready", R"({"spec":{"replicas":3},"status":{"readyReplicas":1}})", "Progressing"},
      {"all ready", R"({"spec":{"replicas":3},"status":{"readyReplicas":3}})", "Healthy"},
      {"replica failure whatever the counts",
       R"({"spec":{"replicas":3},"status":{"readyReplicas":3,"conditions":[{"type":"ReplicaFailure","status":"True"}]}})",
       "Degraded"},
      {"replica failure False is ignored",
       R"({"spec":{"replicas":3},"status":{"readyReplicas":3,"conditions":[{"type":"ReplicaFailure","status":"False"}]}})",
       "Healthy"},
  };
  for (const auto& c : cases) {
    auto rs = json_of(c.object);
    EXPECT_EQ(resolveReplicaSetStatus(rs, desiredReplicas(rs)), c.status) << c.name;
  }
}

// Each row for 2 desired replicas keeps the inputs of the other rules at passing values, so a
// failure points at one rule. For instance, "none ready" still has 2 updated, and "not all
// updated" has 2 ready.
TEST(StatefulSetStatus, ReadyThenUpdatedThenRevisions) {
  // Differing revisions, db-1 against db-2, give "Progressing" although both counts are full. With
  // only the update revision present there is nothing to compare, and the set is "Healthy".
  const Case cases[] = {
      {"scaled down", R"({"spec":{"replicas":0}})", "Scaled Down"},
      {"none ready", R"({"spec":{"replicas":2},"status":{"readyReplicas":0,"updatedReplicas":2}})", "Degraded"},
      {"some ready", R"({"spec":{"replicas":2},"status":{"readyReplicas":1,"updatedReplicas":2}})", "Progressing"},
      {"not all updated", R"({"spec":{"replicas":2},"status":{"readyReplicas":2,"updatedReplicas":1}})", "Progressing"},
      {"revisions differ",
       R"({"spec":{"replicas":2},"status":{"readyReplicas":2,"updatedReplicas":2,"currentRevision":"db-1",
           "updateRevision":"db-2"}})",
       "Progressing"},
      {"revisions equal",
       R"({"spec":{"replicas":2},"status":{"readyReplicas":2,"updatedReplicas":2,"currentRevision":"db-2",
           "updateRevision":"db-2"}})",
       "Healthy"},
      {"one revision empty",
       R"({"spec":{"replicas":2},"status":{"readyReplicas":2,"updatedReplicas":2,"updateRevision":"db-2"}})",
       "Healthy"},
  };
  for (const auto& c : cases) {
    auto ss = json_of(c.object);
    // Passes the desired count just as the converter does, so the rule is tested with the input it
    // gets there.
    EXPECT_EQ(resolveStatefulSetStatus(ss, desiredReplicas(ss)), c.status) << c.name;
  }
}

// The desired number lies in the status here, so the rule needs no separate count. Zero desired
// means "Healthy", not "Scaled Down", since a daemon set without matching nodes has nothing left
// to do. One misscheduled pod gives "Degraded" even when the other counts are full.
TEST(DaemonSetStatus, MisscheduledThenReadyThenRollout) {
  // The three "Progressing" rows each lower one count to 1 and leave the other two at 2, which
  // proves that ready, updated and available are checked separately.
  const Case cases[] = {
      {"nothing to schedule", R"({"status":{"desiredNumberScheduled":0}})", "Healthy"},
      {"misscheduled although all ready",
       R"({"status":{"desiredNumberScheduled":2,"numberReady":2,"updatedNumberScheduled":2,"numberAvailable":2,
           "numberMisscheduled":1}})",
       "Degraded"},
      {"none ready", R"({"status":{"desiredNumberScheduled":2,"numberReady":0}})", "Degraded"},
      {"some ready", R"({"status":{"desiredNumberScheduled":2,"numberReady":1,"updatedNumberScheduled":2,
           "numberAvailable":2}})",
       "Progressing"},
      {"not all updated", R"({"status":{"desiredNumberScheduled":2,"numberReady":2,"updatedNumberScheduled":1,
           "numberAvailable":2}})",
       "Progressing"},
      {"not all available", R"({"status":{"desiredNumberScheduled":2,"numberReady":2,"updatedNumberScheduled":2,
           "numberAvailable":1}})",
       "Progressing"},
      {"all there", R"({"status":{"desiredNumberScheduled":2,"numberReady":2,"updatedNumberScheduled":2,
           "numberAvailable":2}})",
       "Healthy"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveDaemonSetStatus(json_of(c.object)), c.status) << c.name;
}

}  // namespace
}  // namespace lumavane::cluster::workloads
