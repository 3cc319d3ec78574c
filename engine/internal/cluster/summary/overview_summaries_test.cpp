/*
 * Checks each step that turns raw Kubernetes lists into overview figures: node metrics, pod counts
 * and requests, node rows, cluster totals, warning events and workload health. Most inputs are
 * small JSON texts whose sums can be worked out by hand, while the node row and totals tests also
 * fill the intermediate structs directly, so that one step can be tested without the one before
 * it. Many inputs leave members out, because the fallbacks for missing values are much of what is
 * tested.
 */
#include "cluster/summary/overview_summaries.hpp"

#include <string>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "cluster/summary/test_support.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::summary {
namespace {

using testing::json_of;
namespace bj = boost::json;

bj::array array_of(const std::string& text) { return json_of(text).as_array(); }

// Wraps one node object in an array and returns its row, dropping the totals. A wrong row count is
// reported and an empty row returned, so the caller goes on to its own checks instead of indexing
// an empty vector.
NodeSummary only_node(const std::string& node, const OverviewNodeUsage& usage = {},
                      const OverviewPodAggregate& pods = {}) {
  auto [rows, totals] = buildNodeSummaries(array_of("[" + node + "]"), usage, pods);
  EXPECT_EQ(rows.size(), 1u);
  return rows.empty() ? NodeSummary{} : rows[0];
}

// The parser gets whatever body the metrics request returned, so error texts and Status objects
// must give zeros rather than throw. An empty items list also means no metrics. In the two node
// case 123456n is a fraction of a millicore and rounds up to 1, which makes 1950 + 1 = 1951, and
// 1Gi + 1Ki is 1073742848 bytes.
TEST(NodeMetrics, OnlyAListWithItemsCountsAsMetrics) {
  struct Case {
    const char* name;
    const char* body;
    bool hasMetrics;
    std::int64_t cpu;
    std::int64_t memory;
  } cases[] = {
      {"empty body", "", false, 0, 0},
      {"plain text error", "404 page not found", false, 0, 0},
      {"Status object", R"({"kind":"Status","status":"Failure","code":404})", false, 0, 0},
      {"no items", R"({"kind":"NodeMetricsList","items":[]})", false, 0, 0},
      {"two nodes", R"({"items":[{"metadata":{"name":"a"},"usage":{"cpu":"1950m","memory":"1Gi"}},
                                 {"metadata":{"name":"b"},"usage":{"cpu":"123456n","memory":"1Ki"}}]})",
       true, 1951, 1073742848},
      {"unparsable value skipped, flag stays",
       R"({"items":[{"metadata":{"name":"a"},"usage":{"cpu":"lots","memory":"2"}}]})", true, 0, 2},
  };
  for (const auto& c : cases) {
    auto u = parseOverviewNodeMetrics(c.body);
    EXPECT_EQ(u.hasMetrics, c.hasMetrics) << c.name;
    EXPECT_EQ(u.totalCpu, c.cpu) << c.name;
    EXPECT_EQ(u.totalMemory, c.memory) << c.name;
  }
  auto u = parseOverviewNodeMetrics(R"({"items":[{"metadata":{"name":"a"},"usage":{"cpu":"lots","memory":"2"}}]})");
  // A value that cannot be parsed leaves no entry, rather than a zero one. The difference shows in
  // the node row, where an entry of zero is still printed as usage.
  EXPECT_FALSE(u.cpuByNode.contains("a"));
  EXPECT_EQ(u.memoryByNode.at("a"), 2);
}

// The first pod has two ready, running statuses for its two containers, which makes it count as
// running. The Unknown pod and the one without a phase count as neither running nor pending, yet
// both are active and hold their node's requests.
TEST(PodAggregate, PhasesAndRequestsOfActivePods) {
  auto agg = aggregateOverviewPods(array_of(R"([
    {"spec":{"nodeName":"n1","containers":[{"resources":{"requests":{"cpu":"100m","memory":"1Mi"}}},
                                           {"resources":{"requests":{"cpu":"0.5"}}}],
             "initContainers":[{"resources":{"requests":{"cpu":"4"}}}]},"status":{"phase":"Running",
      "containerStatuses":[{"ready":true,"state":{"running":{}}},{"ready":true,"state":{"running":{}}}]}},
    {"spec":{"containers":[{"resources":{"requests":{"cpu":"200m"}}}]},"status":{"phase":"Pending"}},
    {"spec":{"nodeName":"n1","containers":[{"resources":{"requests":{"cpu":"1"}}}]},"status":{"phase":"Succeeded"}},
    {"spec":{"nodeName":"n2","containers":[{"resources":{"requests":{"cpu":"1"}}}]},"status":{"phase":"Failed"}},
    {"spec":{"nodeName":"n2","containers":[{"resources":{"requests":{"memory":"1Ki"}}}]},"status":{"phase":"Unknown"}},
    {"spec":{"nodeName":"n2"},"status":{}}
  ])"));
  EXPECT_EQ(agg.running, 1);
  EXPECT_EQ(agg.pending, 1);
  EXPECT_EQ(agg.succeeded, 1);
  EXPECT_EQ(agg.failed, 1);
  EXPECT_EQ(agg.activeByNode.at("n1"), 1);  // the Succeeded pod is not active
  EXPECT_EQ(agg.activeByNode.at("n2"), 2);  // Unknown and empty phases are
  // 100m + 0.5 cores. The init container's 4 cores and the Succeeded pod's 1 core are left out.
  EXPECT_EQ(agg.cpuRequestsByNode.at("n1"), 600);
  // The 1Ki of the Unknown pod; the other active pod on n2 requests nothing.
  EXPECT_EQ(agg.memoryRequestsByNode.at("n2"), 1024);
  EXPECT_EQ(agg.totalCpuRequests, 800);  // the unscheduled pod counts in the totals
  EXPECT_EQ(agg.totalMemoryRequests, 1024 * 1024 + 1024);
}

// The numbers give 50 percent only with the right divisor. Requests of 2000m are half of the 4000m
// capacity but 51 percent of the 3900m allocatable; usage of 1950m is half of allocatable but 49
// percent of capacity. The pod capacity is the allocatable 100, not 110, and of two InternalIP
// addresses the first is taken.
TEST(NodeSummaries, RequestsAgainstCapacityUsageAgainstAllocatable) {
  OverviewNodeUsage usage;
  usage.hasMetrics = true;
  usage.cpuByNode["n"] = 1950;
  usage.memoryByNode["n"] = 3LL << 30;
  OverviewPodAggregate pods;
  pods.cpuRequestsByNode["n"] = 2000;
  pods.memoryRequestsByNode["n"] = 4LL << 30;
  pods.activeByNode["n"] = 7;
  auto n = only_node(R"({"metadata":{"name":"n"},"status":{
      "capacity":{"cpu":"4","memory":"8Gi","pods":"110"},
      "allocatable":{"cpu":"3900m","memory":"6Gi","pods":"100"},
      "nodeInfo":{"kubeletVersion":"v1.34.4","architecture":"amd64"},
      "conditions":[{"type":"Ready","status":"True"}],
      "addresses":[{"type":"Hostname","address":"n"},{"type":"InternalIP","address":"10.0.0.5"},
                   {"type":"InternalIP","address":"10.0.0.6"}]},
      "spec":{"podCIDR":"10.244.1.0/24","podCIDRs":["10.244.1.0/24"]}})",
                     usage, pods);
  EXPECT_EQ(json::write(json::to_value(n)),
            R"({"name":"n","status":"Ready","roles":["worker"],"version":"v1.34.4","architecture":"amd64",)"
            R"("internalIP":"10.0.0.5","podCIDR":"10.244.1.0/24","podCIDRs":["10.244.1.0/24"],)"
            R"("cpuCapacity":"4.0 Cores","cpuCores":4,"cpuAllocated":"2000m","cpuPercent":50,"cpuUsage":"1950m",)"
            R"("cpuUsagePercent":50,"memoryCapacity":"8.0Gi","memoryGiB":8,"memoryAllocated":"4.0Gi",)"
            R"("memoryPercent":50,"memoryUsage":"3.0Gi","memoryUsagePercent":50,"podCapacity":100,"activePods":7})");
}

TEST(NodeSummaries, WithoutMetricsOrAddressesOrPodQuantities) {
  auto n = only_node(R"({"metadata":{"name":"n"},"status":{"capacity":{"cpu":"1500m","memory":"1000Mi"},
      "conditions":[{"type":"Ready","status":"False"}]}})");
  EXPECT_EQ(n.status, "NotReady");
  EXPECT_EQ(n.internalIP, "-");
  // The default when neither capacity nor allocatable gives a number of pods.
  EXPECT_EQ(n.podCapacity, 110);
  EXPECT_EQ(n.cpuCapacity, "1.5 Cores");
  EXPECT_EQ(n.cpuCores, 1.5);
  EXPECT_EQ(n.memoryGiB, 1.0);  // 0.977 to the nearest tenth
  // Without metrics the usage texts and their percents are left out altogether, so that missing
  // data does not look like an idle node.
  EXPECT_EQ(json::write(json::to_value(n)).find("Usage"), std::string::npos);
  // An allocatable below 1 counts as not given, so the capacity of 30 is used.
  EXPECT_EQ(only_node(R"({"status":{"capacity":{"pods":"30"},"allocatable":{"pods":"0"}}})").podCapacity, 30);
}

// Role labels come first: what follows the slash is the role, and an empty rest gives none.
// Without a role from a label, a name containing "master" in any case, or "control-plane", makes a
// control-plane node, and other names give worker.
TEST(NodeSummaries, Roles) {
  struct Case {
    const char* node;
    std::vector<std::string> roles;
  } cases[] = {
      {R"({"metadata":{"name":"cp","labels":{"node-role.kubernetes.io/control-plane":""}}})", {"control-plane"}},
      {R"({"metadata":{"name":"x","labels":{"node-role.kubernetes.io/":"","kubernetes.io/os":"linux"}}})", {"worker"}},
      {R"({"metadata":{"name":"k8s-MASTER-1"}})", {"control-plane"}},
      {R"({"metadata":{"name":"my-control-plane"}})", {"control-plane"}},
      {R"({"metadata":{"name":"pool-a-1"}})", {"worker"}},
      {R"({"metadata":{"name":"e","labels":{"node-role.kubernetes.io/etcd":"true","node-role.kubernetes.io/ingress":""}}})",
       {"etcd", "ingress"}},
  };
  for (const auto& c : cases) EXPECT_EQ(only_node(c.node).roles, c.roles) << c.node;
}

// The totals add up each node's figures after its own fallbacks. Node a gives no allocatable, so
// its 4 cores of capacity join b's 1 core to make 5000; neither gives allocatable memory, so 2Gi +
// 4Gi count; and b's missing pod number becomes 110, which with 50 makes 160.
TEST(NodeSummaries, SortedByNameWithTotalsAfterFallbacks) {
  auto [rows, totals] = buildNodeSummaries(array_of(R"([
      {"metadata":{"name":"b"},"status":{"capacity":{"cpu":"2","memory":"2Gi"},"allocatable":{"cpu":"1"},
       "conditions":[{"type":"Ready","status":"True"}]}},
      {"metadata":{"name":"a"},"status":{"capacity":{"cpu":"4","memory":"4Gi","pods":"50"}}}])"),
                                           {}, {});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "a");
  EXPECT_EQ(rows[1].name, "b");
  EXPECT_EQ(totals.readyNodes, 1);
  EXPECT_EQ(totals.cpuCapacity, 6000);
  EXPECT_EQ(totals.cpuAllocatable, 5000);
  EXPECT_EQ(totals.memoryAllocatable, 6LL << 30);
  EXPECT_EQ(totals.podCapacity, 160);
}

// Requests and pods are cut: 2999 of 3000 is 99, 1 of 3 GiB is 33 and 3 of 7 pods is 42. Cutting
// keeps a cluster that is not quite full from showing 100. Usage is rounded instead.
TEST(ClusterTotals, PercentsTruncateOrRound) {
  // In field order: ready nodes, CPU capacity and allocatable, memory capacity and allocatable,
  // pod capacity. Capacity and allocatable differ so that a mixed up divisor changes the result.
  OverviewNodeTotals nodes{2, 3000, 2000, 3LL << 30, 1LL << 30, 7};
  OverviewPodAggregate pods;
  pods.totalCpuRequests = 2999;
  pods.totalMemoryRequests = 1LL << 30;
  OverviewNodeUsage usage;
  usage.totalCpu = 1010;          // 50.5 % rounds up
  usage.totalMemory = 1LL << 29;  // 50 %
  auto t = computeOverviewClusterTotals(3, nodes, pods, usage);
  EXPECT_EQ(t.cpuPercent, 99);
  EXPECT_EQ(t.cpuUsagePercent, 51);
  EXPECT_EQ(t.memoryPercent, 33);
  EXPECT_EQ(t.memoryUsagePercent, 50);
  EXPECT_EQ(t.podPercent, 42);
  EXPECT_DOUBLE_EQ(t.totalCpuCores, 3.0);
  // The totals stay unrounded here; rounding to a tenth would give 3.0.
  EXPECT_DOUBLE_EQ(t.allocatedCpuCores, 2.999);
  EXPECT_DOUBLE_EQ(t.usedMemoryGiB, 0.5);

  // With no nodes each divisor is 0, and the percents must come out as 0 although pods and usage
  // are not empty.
  auto none = computeOverviewClusterTotals(5, {}, pods, usage);
  EXPECT_EQ(none.cpuPercent, 0);
  EXPECT_EQ(none.cpuUsagePercent, 0);
  EXPECT_EQ(none.podPercent, 0);
}

// 2.25 and 1.125 are exact in binary, so they are true halves: rounding halves to even would give
// 2.2 and 1.12.
TEST(Rounding, HalvesAwayFromZero) {
  EXPECT_DOUBLE_EQ(round_to_tenth(2.25), 2.3);
  EXPECT_DOUBLE_EQ(round_to_tenth(2.24), 2.2);
  EXPECT_DOUBLE_EQ(round_to_tenth(0.05), 0.1);
  EXPECT_DOUBLE_EQ(round_to_hundredth(1.125), 1.13);
  EXPECT_DOUBLE_EQ(round_to_hundredth(0.004), 0.0);
}

// The 25 warnings are a minute apart, R24 being the newest. The count covers all of them while the
// list stops at ten, R24 down to R15.
TEST(WarningEvents, NewestTenAndTheFullCount) {
  testing::use_utc();
  bj::array items;
  for (int i = 0; i < 25; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "2024-03-01T10:%02d:00Z", i);
    items.push_back(bj::object{{"type", "Warning"}, {"reason", "R" + std::to_string(i)}, {"lastTimestamp", stamp}});
  }
  // These two are an hour newer than the warnings, so they would head the list if they were taken
  // in. The second shows that the type is matched with its case.
  items.push_back(bj::object{{"type", "Normal"}, {"lastTimestamp", "2024-03-01T11:00:00Z"}});
  items.push_back(bj::object{{"type", "warning"}, {"lastTimestamp", "2024-03-01T11:00:00Z"}});
  // Oldest first, newest first and interleaved: the ten kept are the newest
  // of all, wherever in the list they come.
  bj::array newest_first(items.rbegin(), items.rend());
  bj::array interleaved;
  // Even positions first, then odd ones, so the newest ten are spread over both halves of the list
  // and a tally that stops early would miss some.
  for (std::size_t i = 0; i < items.size(); i += 2) interleaved.push_back(items[i]);
  for (std::size_t i = 1; i < items.size(); i += 2) interleaved.push_back(items[i]);
  for (const auto* order : {&items, &newest_first, &interleaved}) {
    bj::value list = bj::object{{"items", *order}};
    auto s = summarizeWarningEvents(&list);
    EXPECT_EQ(s.count, 25);
    ASSERT_EQ(s.newest.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.newest[i].reason, "R" + std::to_string(24 - i));
  }
  // A null list stands for a failed read and counts as no events.
  EXPECT_EQ(summarizeWarningEvents(nullptr).count, 0);
}

// Rows come out newest first, not in list order: the third event, at 09:00, is row 1, and the one
// without any time is printed with year 1 and goes last. A missing count becomes 1, fractions of a
// second are dropped, and involved object members are left out when the event names none.
TEST(WarningEvents, RowTimestampFallsBackToEventTimeThenZero) {
  testing::use_utc();
  bj::value list = json_of(R"({"items":[
      {"type":"Warning","reason":"BackOff","message":"m","count":3,"source":{"component":"kubelet"},
       "involvedObject":{"kind":"Pod","name":"p","namespace":"d"},"eventTime":"2024-03-01T10:00:00.123456Z"},
      {"type":"Warning","reason":"Old"},
      {"type":"Warning","reason":"FailedScheduling","message":"0/1 nodes","source":{},
       "reportingComponent":"default-scheduler","eventTime":"2024-03-01T09:00:00Z"}]})");
  auto s = summarizeWarningEvents(&list);
  ASSERT_EQ(s.newest.size(), 3u);
  EXPECT_EQ(json::write(json::to_value(s.newest[0])),
            R"({"type":"Warning","reason":"BackOff","message":"m","count":3,"lastTimestamp":"2024-03-01T10:00:00Z",)"
            R"("source":"kubelet","involvedObjectKind":"Pod","involvedObjectName":"p","involvedObjectNamespace":"d"})");
  // An event of events.k8s.io names its reporter there and leaves source empty.
  EXPECT_EQ(json::write(json::to_value(s.newest[1])),
            R"({"type":"Warning","reason":"FailedScheduling","message":"0/1 nodes","count":1,)"
            R"("lastTimestamp":"2024-03-01T09:00:00Z","source":"","reportingComponent":"default-scheduler"})");
  EXPECT_EQ(
      json::write(json::to_value(s.newest[2])),
      R"({"type":"Warning","reason":"Old","message":"","count":1,"lastTimestamp":"0001-01-01T00:00:00Z","source":""})");
}

// The count and the time kubectl shows: events.k8s.io/v1 keeps a repeating
// event's in its series and sets no count on one that happened once.
TEST(EventRow, CountAndLastTimeOfBothEventApis) {
  testing::use_utc();
  // A series beats the event's own fields, so a count of 2 beside a series of 7 gives 7. Each
  // value falls back by itself: a series without its time keeps its count of 4 but takes
  // lastTimestamp. Fractions are cut, not rounded, as 10:09:30.25 gives 10:09:30.
  const struct {
    const char* name;
    const char* event;
    int count;
    const char* last;
  } cases[] = {
      {"core event", R"({"count":3,"lastTimestamp":"2024-03-01T10:00:00Z","eventTime":null})", 3,
       "2024-03-01T10:00:00Z"},
      {"once, new API", R"({"eventTime":"2024-03-01T10:00:00.5Z"})", 1, "2024-03-01T10:00:00Z"},
      {"series",
       R"({"eventTime":"2024-03-01T10:00:00.5Z","series":{"count":7,"lastObservedTime":"2024-03-01T10:09:30.25Z"}})", 7,
       "2024-03-01T10:09:30Z"},
      {"series beside an old count", R"({"count":2,"lastTimestamp":"2024-03-01T10:01:00Z",
        "series":{"count":7,"lastObservedTime":"2024-03-01T10:09:30Z"}})",
       7, "2024-03-01T10:09:30Z"},
      {"series without its time", R"({"lastTimestamp":"2024-03-01T10:01:00Z","series":{"count":4}})", 4,
       "2024-03-01T10:01:00Z"},
  };
  for (const auto& c : cases) {
    const auto row = eventItemFromEvent(json_of(c.event));
    EXPECT_EQ(row.count, c.count) << c.name;
    EXPECT_EQ(row.lastTimestamp, c.last) << c.name;
  }
}

// Unset replicas mean one wanted: default-one with 1 ready is ready, unset-none is degraded as
// 0/1. Wanting none, as idle does with 0 replicas and the daemon set without a status, counts as
// ready. Ready and degraded need not add up to the total: one of the five jobs and the suspended
// cron job are in neither.
TEST(Workloads, ReadyDegradedAndUnreadyList) {
  auto deps = json_of(R"({"items":[
      {"metadata":{"namespace":"shop","name":"web"},"spec":{"replicas":3},"status":{"readyReplicas":1}},
      {"metadata":{"namespace":"shop","name":"idle"},"spec":{"replicas":0}},
      {"metadata":{"namespace":"shop","name":"default-one"},"spec":{},"status":{"readyReplicas":1}},
      {"metadata":{"namespace":"shop","name":"unset-none"},"spec":{}}]})");
  auto dss = json_of(R"({"items":[
      {"metadata":{"namespace":"kube-system","name":"proxy"},"status":{"desiredNumberScheduled":2,"numberReady":2}},
      {"metadata":{"namespace":"kube-system","name":"cni"},"status":{"desiredNumberScheduled":3,"numberReady":1}},
      {"metadata":{"namespace":"kube-system","name":"none"},"status":{}}]})");
  auto jobs = json_of(R"({"items":[
      {"spec":{"suspend":true}},
      {"status":{"active":2,"conditions":[{"type":"Failed","status":"True"}]}},
      {"status":{"conditions":[{"type":"Failed","status":"False"},{"type":"Complete","status":"True"}]}},
      {"status":{"startTime":"2024-03-01T10:00:00Z"}},
      {}]})");
  auto crons = json_of(R"({"items":[{"spec":{"suspend":true}},{"spec":{"suspend":false}},{"spec":{}}]})");
  // The struct only points at the parsed lists, so they must outlive the call. replicaSets and
  // statefulSets stay null and give zeros without an unreadyList.
  WorkloadLists lists;
  lists.deployments = &deps;
  lists.daemonSets = &dss;
  lists.jobs = &jobs;
  lists.cronJobs = &crons;
  EXPECT_EQ(
      json::write(json::to_value(summarizeWorkloads(lists))),
      R"x({"deployments":{"total":4,"ready":2,"degraded":2,"unreadyList":["shop/web (1/3)","shop/unset-none (0/1)"]},)x"
      R"x("replicaSets":{"total":0,"ready":0,"degraded":0},"statefulSets":{"total":0,"ready":0,"degraded":0},)x"
      R"x("daemonSets":{"total":3,"ready":2,"degraded":1,"unreadyList":["kube-system/cni (1/3)"]},)x"
      R"x("jobs":{"total":5,"ready":3,"degraded":1},"cronJobs":{"total":3,"ready":2,"degraded":0}})x");
}

// Conditions are read in list order and the first true Complete or Failed decides, even while pods
// are active. After them suspend beats active, and active or a start time means Running. A true
// condition of type Suspended decides nothing: only the spec's suspend flag does, so the last job
// is Pending.
TEST(JobStatus, FirstTrueConditionThenSuspendActiveStart) {
  struct Case {
    const char* job;
    const char* status;
  } cases[] = {
      {R"({"status":{"conditions":[{"type":"Complete","status":"True"},{"type":"Failed","status":"True"}]}})",
       "Complete"},
      {R"({"status":{"active":1,"conditions":[{"type":"Failed","status":"True"}]}})", "Failed"},
      {R"({"spec":{"suspend":true},"status":{"active":1}})", "Suspended"},
      {R"({"status":{"active":1}})", "Running"},
      {R"({"status":{"startTime":"2024-03-01T10:00:00Z"}})", "Running"},
      {R"({"status":{"conditions":[{"type":"Suspended","status":"True"}]}})", "Pending"},
  };
  for (const auto& c : cases) EXPECT_EQ(jobStatus(json_of(c.job)), c.status) << c.job;
}

}  // namespace
}  // namespace lumavane::cluster::summary
