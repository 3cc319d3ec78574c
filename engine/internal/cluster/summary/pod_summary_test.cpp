#include "cluster/summary/pod_summary.hpp"

#include <gtest/gtest.h>

#include "cluster/summary/test_support.hpp"
#include "json/write.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::summary {
namespace {

using testing::fixture;
using testing::json_of;

class PodSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_utc(); }
  kube::TimePoint at(const char* text) { return *kube::parse_rfc3339(text); }
};

TEST_F(PodSummaryTest, FullPodMatchesItsRowMemberForMember) {
  auto row = convertPodToSummary(fixture("pod_web.json"), at("2024-03-02T12:00:00Z"));
  EXPECT_EQ(json::write(json::to_value(row)), json::write(fixture("pod_web_summary.json")));
}

TEST_F(PodSummaryTest, DisplayStatus) {
  struct Case {
    const char* name;
    const char* pod;
    const char* status;
  } cases[] = {
      {"phase when all run", R"({"status":{"phase":"Running","containerStatuses":[
          {"state":{"running":{}}},{"state":{"running":{}}}]}})",
       "Running"},
      {"second container waits", R"({"status":{"phase":"Running","containerStatuses":[
          {"state":{"running":{}}},{"state":{"waiting":{"reason":"CrashLoopBackOff"}}}]}})",
       "CrashLoopBackOff"},
      {"first reason wins", R"({"status":{"phase":"Pending","containerStatuses":[
          {"state":{"waiting":{"reason":"ContainerCreating"}}},{"state":{"terminated":{"reason":"OOMKilled"}}}]}})",
       "ContainerCreating"},
      {"terminated reason", R"({"status":{"phase":"Succeeded","containerStatuses":[
          {"state":{"terminated":{"reason":"Completed"}}}]}})",
       "Completed"},
      {"waiting without reason is skipped", R"({"status":{"phase":"Pending","containerStatuses":[
          {"state":{"waiting":{}}},{"state":{"terminated":{"reason":"Error"}}}]}})",
       "Error"},
      {"init containers take no part", R"({"status":{"phase":"Pending","initContainerStatuses":[
          {"state":{"waiting":{"reason":"PodInitializing"}}}]}})",
       "Pending"},
      {"being deleted", R"({"metadata":{"deletionTimestamp":"2024-03-01T10:00:00Z"},"status":{"phase":"Running",
          "containerStatuses":[{"state":{"waiting":{"reason":"CrashLoopBackOff"}}}]}})",
       "Terminating"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convertPodToSummary(json_of(c.pod), at("2024-03-01T10:00:00Z")).status, c.status) << c.name;
  }
}

TEST_F(PodSummaryTest, RequestTextsAndCappedPercents) {
  struct Case {
    const char* name;
    const char* containers;
    const char* cpu;
    int cpuPercent;
    const char* memory;
    int memoryPercent;
  } cases[] = {
      {"no requests", R"([{"name":"a"}])", "-", 0, "-", 0},
      {"500m without limit: against 2000m", R"([{"resources":{"requests":{"cpu":"500m"}}}])", "500m", 25, "-", 0},
      {"limit below request caps at 100", R"([{"resources":{"requests":{"cpu":"500m"},"limits":{"cpu":"250m"}}}])",
       "500m", 100, "-", 0},
      {"256Mi without limit: 25.6 truncated", R"([{"resources":{"requests":{"memory":"256Mi"}}}])", "-", 0, "256.0Mi",
       25},
      {"fraction of a millicore counts as one", R"([{"resources":{"requests":{"cpu":"100.5m"}}}])", "101m", 5, "-", 0},
      {"partial limits compare the whole request sum",
       R"([{"resources":{"requests":{"cpu":"300m","memory":"100Mi"},"limits":{"cpu":"400m","memory":"200Mi"}}},
           {"resources":{"requests":{"cpu":"300m","memory":"100Mi"}}}])",
       "600m", 100, "200.0Mi", 100},
      {"without limit memory caps at 100", R"([{"resources":{"requests":{"memory":"2Gi"}}}])", "-", 0, "2.0Gi", 100},
  };
  for (const auto& c : cases) {
    auto pod = json_of(std::string(R"({"spec":{"containers":)") + c.containers +
                       R"(,"initContainers":[{"resources":{"requests":{"cpu":"8","memory":"8Gi"}}}]}})");
    auto row = convertPodToSummary(pod, at("2024-03-01T10:00:00Z"));
    EXPECT_EQ(row.cpu, c.cpu) << c.name;
    EXPECT_EQ(row.cpuPercent, c.cpuPercent) << c.name;
    EXPECT_EQ(row.memory, c.memory) << c.name;
    EXPECT_EQ(row.memoryPercent, c.memoryPercent) << c.name;
  }
}

TEST_F(PodSummaryTest, JustCreatedPodHasNullContainersAndItsPhase) {
  auto pod = json_of(R"({"metadata":{"name":"p","namespace":"d","creationTimestamp":"2024-03-01T10:00:00Z"},
      "spec":{"containers":[{"name":"a"},{"name":"b"},{"name":"c"}]},"status":{"phase":"Pending"}})");
  auto row = convertPodToSummary(pod, at("2024-03-01T10:00:42Z"));
  EXPECT_EQ(json::write(json::to_value(row)),
            R"({"name":"p","namespace":"d","status":"Pending","ready":"0/3","restarts":0,"age":"42s","cpu":"-",)"
            R"("cpuPercent":0,"memory":"-","memoryPercent":0,"nodeName":"","ip":"","containers":null,)"
            R"("creationTimestamp":"2024-03-01T10:00:00Z"})");
}

TEST_F(PodSummaryTest, ContainerStateAndLastTermination) {
  struct Case {
    const char* name;
    const char* status;
    const char* state;
    const char* reason;
    std::optional<int> exitCode;
  } cases[] = {
      {"terminated for the first time has no exit code",
       R"({"name":"a","state":{"terminated":{"exitCode":2,"reason":"Error"}}})", "Terminated", "Error", std::nullopt},
      {"after a restart the previous run's code",
       R"({"name":"a","state":{"running":{}},"lastState":{"terminated":{"exitCode":0}}})", "Running", "", 0},
      {"no state at all", R"({"name":"a","state":{}})", "Unknown", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto pod = json_of(std::string(R"({"status":{"containerStatuses":[)") + c.status + "]}}");
    auto row = convertPodToSummary(pod, at("2024-03-01T10:00:00Z"));
    ASSERT_EQ(row.containers.size(), 1u) << c.name;
    EXPECT_EQ(row.containers[0].state, c.state) << c.name;
    EXPECT_EQ(row.containers[0].stateReason, c.reason) << c.name;
    EXPECT_EQ(row.containers[0].exitCode, c.exitCode) << c.name;
  }
}

TEST_F(PodSummaryTest, AgeOfACreationTimeAheadOfTheClockIsNegativeSeconds) {
  auto pod = json_of(R"({"metadata":{"creationTimestamp":"2024-03-01T12:00:00Z"}})");
  EXPECT_EQ(convertPodToSummary(pod, at("2024-03-01T10:00:00Z")).age, "-7200s");
}

}  // namespace
}  // namespace lumavane::cluster::summary
