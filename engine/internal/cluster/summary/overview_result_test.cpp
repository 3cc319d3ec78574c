/*
 * Checks how the raw lists of one fetch become a cluster overview and its JSON text. Three tests
 * start from the same two-node cluster and vary the metrics, the namespace or the pods counted on
 * the nodes, and another starts from empty lists. The last test takes the parts that could not be
 * read and expects the names of the figures they affect. The JSON is compared as text, so member
 * order and left out members are checked along with the values.
 */
#include "cluster/summary/overview_result.hpp"

#include <gtest/gtest.h>

#include "cluster/summary/test_support.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::summary {
namespace {

using testing::json_of;

// Two nodes of 2 cores, 4Gi and 10 pods each, so the totals are 4000m, 8Gi and 20 pods. cp-master
// has no conditions and so counts as NotReady, and no role label, so its role comes from its name.
// The Running pod has no container statuses: it is active but unhealthy.
OverviewData small_cluster() {
  OverviewData d;
  d.nodeList = json_of(R"({"items":[
      {"metadata":{"name":"w1"},"status":{"capacity":{"cpu":"2","memory":"4Gi","pods":"10"},
       "conditions":[{"type":"Ready","status":"True"}],"addresses":[{"type":"InternalIP","address":"10.0.0.2"}]}},
      {"metadata":{"name":"cp-master"},"status":{"capacity":{"cpu":"2","memory":"4Gi","pods":"10"}}}]})");
  d.pods = aggregateOverviewPods(json_of(R"([
      {"spec":{"nodeName":"w1","containers":[{"resources":{"requests":{"cpu":"1050m","memory":"1Gi"}}}]},
       "status":{"phase":"Running"}},
      {"spec":{"nodeName":"w1","containers":[{"resources":{"requests":{"cpu":"1"}}}]},"status":{"phase":"Succeeded"}}])")
                                     .as_array());
  // A Normal event is there to be left out, so the overview must show no warnings.
  const auto events = json_of(R"({"items":[{"type":"Normal"}]})");
  d.events = summarizeWarningEvents(&events);
  return d;
}

TEST(OverviewResult, WithoutMetricsTheUsageMembersAreAbsent) {
  testing::use_utc();
  auto r = buildClusterOverviewResult(small_cluster(), "kind-dev", "");
  EXPECT_EQ(
      json::write(json::to_value(r)),
      R"({"contextName":"kind-dev","totalNodes":2,"readyNodes":1,"totalPods":2,"runningPods":0,"pendingPods":0,)"
      R"("failedPods":0,"succeededPods":1,"totalCpuCores":4,"allocatedCpuCores":1.1,"cpuPercent":26,)"
      R"("totalMemoryGiB":8,"allocatedMemoryGiB":1,"memoryPercent":12,"podCapacity":20,"podPercent":10,)"
      R"("hasMetrics":false,"nodes":[)"
      R"({"name":"cp-master","status":"NotReady","roles":["control-plane"],"version":"","architecture":"",)"
      R"("internalIP":"-","cpuCapacity":"2.0 Cores","cpuCores":2,"cpuAllocated":"0m","cpuPercent":0,)"
      R"("memoryCapacity":"4.0Gi","memoryGiB":4,"memoryAllocated":"0 B","memoryPercent":0,"podCapacity":10,)"
      R"("activePods":0},)"
      R"({"name":"w1","status":"Ready","roles":["worker"],"version":"","architecture":"",)"
      R"("internalIP":"10.0.0.2","cpuCapacity":"2.0 Cores","cpuCores":2,"cpuAllocated":"1050m","cpuPercent":52,)"
      R"("memoryCapacity":"4.0Gi","memoryGiB":4,"memoryAllocated":"1.0Gi","memoryPercent":25,"podCapacity":10,)"
      R"("activePods":1}],)"
      R"("warningEvents":null,"warningEventCount":0,"workloads":{"deployments":{"total":0,"ready":0,"degraded":0},)"
      R"("replicaSets":{"total":0,"ready":0,"degraded":0},"statefulSets":{"total":0,"ready":0,"degraded":0},)"
      R"("daemonSets":{"total":0,"ready":0,"degraded":0},"jobs":{"total":0,"ready":0,"degraded":0},)"
      R"("cronJobs":{"total":0,"ready":0,"degraded":0}},)"
      // Running without a ready container: failing by the pod health rule.
      R"("unhealthyPods":1,"unhealthyPodList":[{"name":"","namespace":"","status":"Running","ready":"0/1",)"
      R"("restarts":0,"nodeName":"w1"}]})");
}

// The nodes give no allocatable, so usage is measured against capacity. Usage percents are
// rounded: 1235m of 4000m is 30.875 and gives 31, and w1's 1234m of 2000m is 61.7 and gives 62.
TEST(OverviewResult, MetricsGiveUsageToTheNearestHundredthAndTenth) {
  auto d = small_cluster();
  d.metricsRaw = R"({"items":[{"metadata":{"name":"w1"},"usage":{"cpu":"1234m","memory":"1288490189"}},
                              {"metadata":{"name":"cp-master"},"usage":{"cpu":"1m","memory":"0"}}]})";
  auto r = buildClusterOverviewResult(d, "prod", "shop");
  EXPECT_TRUE(r.hasMetrics);
  EXPECT_DOUBLE_EQ(r.usedCpuCores, 1.24);  // 1.235 cores
  EXPECT_DOUBLE_EQ(r.usedMemoryGiB, 1.2);  // 1.2000000002 GiB
  EXPECT_EQ(r.cpuUsagePercent, 31);        // 1235 of 4000 allocatable
  EXPECT_EQ(r.memoryUsagePercent, 15);
  auto text = json::write(json::to_value(r));
  // The fragments span neighbouring members, so they also fix which member follows which.
  EXPECT_NE(text.find(R"("contextName":"prod","namespace":"shop",)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("usedCpuCores":1.24,"cpuUsagePercent":31,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("cpuUsage":"1234m","cpuUsagePercent":62,)"), std::string::npos) << text;
  // A node the metrics name with zero usage shows the usage text but no percent.
  EXPECT_NE(text.find(R"("memoryUsage":"0 B","podCapacity")"), std::string::npos) << text;
}

// Events and workloads are never set here. Lists without rows are written as null, not as an empty
// array, and a pod capacity of 0 gives 0 percent instead of a division by zero.
TEST(OverviewResult, FailedSideListsCountAsEmpty) {
  OverviewData d;
  d.nodeList = json_of(R"({"items":[]})");
  d.pods = OverviewPodAggregate{};
  auto r = buildClusterOverviewResult(d, "c", "");
  auto text = json::write(json::to_value(r));
  EXPECT_NE(text.find(R"("nodes":null,"warningEvents":null,"warningEventCount":0,)"), std::string::npos) << text;
  EXPECT_EQ(r.podCapacity, 0);
  EXPECT_EQ(r.podPercent, 0);
}

TEST(OverviewResult, InOneNamespaceTheNodesCarryTheirOwnFiguresWithTheNamespacesShare) {
  auto d = small_cluster();  // the namespace: one active pod on w1
  d.nodePods = aggregateOverviewPods(json_of(R"([
      {"spec":{"nodeName":"w1","containers":[{"resources":{"requests":{"cpu":"1050m","memory":"1Gi"}}}]},
       "status":{"phase":"Running"}},
      {"spec":{"nodeName":"w1","containers":[{"resources":{"requests":{"cpu":"500m"}}}]},"status":{"phase":"Running"}},
      {"spec":{"nodeName":"cp-master","containers":[{}]},"status":{"phase":"Running"}}])")
                                         .as_array());
  auto r = buildClusterOverviewResult(d, "prod", "shop");
  ASSERT_EQ(r.nodes.size(), 2u);
  // Rows are sorted by name, so cp-master comes first although w1 is listed first.
  const auto& cp = r.nodes[0];
  const auto& w1 = r.nodes[1];
  EXPECT_EQ(w1.activePods, 2);
  EXPECT_EQ(w1.namespacePods, 1);
  // 1050m + 500m from nodePods; the namespace's own pods would give 1050m.
  EXPECT_EQ(w1.cpuAllocated, "1550m");
  EXPECT_EQ(cp.activePods, 1);
  // A share of zero is a present 0, unlike the absent value of a cluster overview.
  EXPECT_EQ(cp.namespacePods, 0);
  // The namespace's own figures stay the namespace's.
  EXPECT_EQ(r.totalPods, 2);
  EXPECT_DOUBLE_EQ(r.allocatedCpuCores, 1.1);

  // Without the pods of every namespace the nodes show the namespace's, as
  // the unread part of the fetch says; a cluster overview has no share.
  d.nodePods.reset();
  EXPECT_EQ(buildClusterOverviewResult(d, "prod", "shop").nodes[1].activePods, 1);
  EXPECT_FALSE(buildClusterOverviewResult(d, "prod", "").nodes[1].namespacePods.has_value());
}

// A figure worked out from two parts is named when either is unread: cpuPercent needs the capacity
// of the nodes and the requests of the pods, so both lists have it, while totalCpuCores depends on
// the nodes alone. The vectors are compared element by element, so the order of the names counts
// too.
TEST(OverviewResult, TheFiguresOfUnreadPartsAreNamed) {
  const UnreadPart nodes{"nodes", "K8S_FORBIDDEN", "nodes is forbidden"};
  const UnreadPart pods{"pods", "K8S_FORBIDDEN", "pods is forbidden"};
  const UnreadPart jobs{"jobs", "K8S_FORBIDDEN", "jobs.batch is forbidden"};
  using Strings = std::vector<std::string>;
  struct Case {
    const char* label;
    std::vector<UnreadPart> unread;
    Strings want;
  } cases[] = {
      {"everything read", {}, {}},
      {"nodes refused",
       {nodes},
       {"totalNodes", "readyNodes", "totalCpuCores", "cpuPercent", "totalMemoryGiB", "memoryPercent", "podCapacity",
        "podPercent", "nodes"}},
      {"pods refused",
       {pods},
       {"totalPods", "runningPods", "pendingPods", "failedPods", "succeededPods", "allocatedCpuCores", "cpuPercent",
        "allocatedMemoryGiB", "memoryPercent", "podPercent", "unhealthyPods"}},
      {"one workload kind refused", {jobs}, {"workloads.jobs"}},
  };
  for (const auto& c : cases) EXPECT_EQ(unreadFiguresOf(c.unread), c.want) << c.label;
}

}  // namespace
}  // namespace lumavane::cluster::summary
