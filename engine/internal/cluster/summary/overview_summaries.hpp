#pragma once
// The numbers, rows and health counts of a cluster overview, computed from
// the raw lists of one fetch. Pure: no state, no lock, no I/O.
//
// An active pod is one whose phase is neither "Succeeded" nor "Failed".
// Requests are compared with capacity, usage with allocatable (which falls
// back to capacity when below 1).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/summary/pod_event_item.hpp"
#include "cluster/summary/pod_health.hpp"
#include "kube/protobuf/core.pb.h"

namespace lumavane::cluster::summary {

struct NodeSummary {
  std::string name;
  std::string status;  // "Ready" or "NotReady"
  std::vector<std::string> roles;
  std::string version;
  std::string architecture;
  std::string internalIP;  // "-" without one
  std::string podCIDR;
  std::vector<std::string> podCIDRs;
  std::string cpuCapacity;  // "4.0 Cores"
  double cpuCores = 0;
  std::string cpuAllocated;  // "2000m"
  int cpuPercent = 0;
  std::string cpuUsage;  // only when the metrics name the node
  int cpuUsagePercent = 0;
  std::string memoryCapacity;
  double memoryGiB = 0;
  std::string memoryAllocated;
  int memoryPercent = 0;
  std::string memoryUsage;
  int memoryUsagePercent = 0;
  std::int64_t podCapacity = 0;
  int activePods = 0;  // on the node, in every namespace when that could be read
  // In an overview of one namespace: that namespace's share of activePods.
  std::optional<int> namespacePods;
};

struct WorkloadControllerHealth {
  int total = 0;
  int ready = 0;
  int degraded = 0;
  std::vector<std::string> unreadyList;  // "ns/name (ready/desired)"
};

struct WorkloadsSummary {
  WorkloadControllerHealth deployments;
  WorkloadControllerHealth replicaSets;
  WorkloadControllerHealth statefulSets;
  WorkloadControllerHealth daemonSets;
  WorkloadControllerHealth jobs;
  WorkloadControllerHealth cronJobs;
};

struct OverviewNodeUsage {
  bool hasMetrics = false;
  std::map<std::string, std::int64_t, std::less<>> cpuByNode;     // millicores
  std::map<std::string, std::int64_t, std::less<>> memoryByNode;  // bytes
  std::int64_t totalCpu = 0;
  std::int64_t totalMemory = 0;
};

struct OverviewPodAggregate {
  int total = 0;
  // By the pod health rule (podHealthClass), not by phase.
  int running = 0;
  int pending = 0;
  // By phase.
  int failed = 0;
  int succeeded = 0;
  // Pods the pod health rule calls failing, whatever their phase, and the
  // first of them as read (at most kUnhealthyPodsListed).
  int unhealthy = 0;
  std::vector<UnhealthyPod> unhealthyListed;
  std::map<std::string, int, std::less<>> activeByNode;
  std::map<std::string, std::int64_t, std::less<>> cpuRequestsByNode;
  std::map<std::string, std::int64_t, std::less<>> memoryRequestsByNode;
  std::int64_t totalCpuRequests = 0;
  std::int64_t totalMemoryRequests = 0;
};

struct OverviewNodeTotals {
  int readyNodes = 0;
  std::int64_t cpuCapacity = 0;
  std::int64_t cpuAllocatable = 0;
  std::int64_t memoryCapacity = 0;
  std::int64_t memoryAllocatable = 0;
  std::int64_t podCapacity = 0;
};

// Unrounded; the overview takes the nearest tenth or hundredth.
struct OverviewClusterTotals {
  double totalCpuCores = 0;
  double allocatedCpuCores = 0;
  int cpuPercent = 0;
  double usedCpuCores = 0;
  int cpuUsagePercent = 0;
  double totalMemoryGiB = 0;
  double allocatedMemoryGiB = 0;
  int memoryPercent = 0;
  double usedMemoryGiB = 0;
  int memoryUsagePercent = 0;
  int podPercent = 0;
};

struct WarningEventsSummary {
  std::vector<PodEventItem> newest;  // at most 10, newest first
  int count = 0;                     // every warning event seen
};

// The body of GET /apis/metrics.k8s.io/v1beta1/nodes, whatever its status.
OverviewNodeUsage parseOverviewNodeMetrics(std::string_view body);
OverviewPodAggregate aggregateOverviewPods(const boost::json::array& pods);
// One pod of the list into `agg`, so a list read item by item is never held whole.
void addOverviewPod(OverviewPodAggregate& agg, const boost::json::value& pod);
void addOverviewPod(OverviewPodAggregate& agg, const kube::pb::Pod& pod);
// The pods counted in `part` added to `agg`, as if counted there.
void mergeOverviewPods(OverviewPodAggregate& agg, const OverviewPodAggregate& part);
// Rows sorted by name, and the totals over the nodes.
std::pair<std::vector<NodeSummary>, OverviewNodeTotals> buildNodeSummaries(const boost::json::array& nodes,
                                                                           const OverviewNodeUsage& usage,
                                                                           const OverviewPodAggregate& pods);
OverviewClusterTotals computeOverviewClusterTotals(std::size_t listedPods, const OverviewNodeTotals& nodes,
                                                   const OverviewPodAggregate& pods, const OverviewNodeUsage& usage);
// The warning events among events read one at a time, page after page:
// every one counted, the 10 newest kept.
class WarningEventsTally {
 public:
  void add(const boost::json::value& event);
  WarningEventsSummary take() &&;

 private:
  std::vector<PodEventItem> newest_;
  int count_ = 0;
};
// `events` is an event list answer, or null when there is none.
WarningEventsSummary summarizeWarningEvents(const boost::json::value* events);

// Each list answer may be null (the list failed).
struct WorkloadLists {
  const boost::json::value* deployments = nullptr;
  const boost::json::value* replicaSets = nullptr;
  const boost::json::value* statefulSets = nullptr;
  const boost::json::value* daemonSets = nullptr;
  const boost::json::value* jobs = nullptr;
  const boost::json::value* cronJobs = nullptr;
};
WorkloadsSummary summarizeWorkloads(const WorkloadLists& lists);

// "Complete", "Failed", "Suspended", "Running" or "Pending" for a Job object.
std::string jobStatus(const boost::json::value& job);

// Halves away from zero.
double round_to_tenth(double x);
double round_to_hundredth(double x);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const NodeSummary& n);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const WorkloadControllerHealth& h);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const WorkloadsSummary& w);

}  // namespace lumavane::cluster::summary
