#pragma once
// The cluster overview: the raw material of one fetch (ten lists) and the
// result built from it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/summary/overview_summaries.hpp"
#include "cluster/summary/pod_event_item.hpp"
#include "cluster/summary/unread.hpp"
#include "errors/error.hpp"

namespace lumavane::cluster::summary {

struct ClusterOverviewResult {
  std::string contextName;
  std::string ns;  // "" for all namespaces
  int totalNodes = 0;
  int readyNodes = 0;
  int totalPods = 0;
  int runningPods = 0;
  int pendingPods = 0;
  int failedPods = 0;
  int succeededPods = 0;
  // Pods the pod health rule calls failing (any phase), and the first of
  // them in the order of the list (at most kUnhealthyPodsListed).
  int unhealthyPods = 0;
  std::vector<UnhealthyPod> unhealthyPodList;  // omitted on the wire when empty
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
  std::int64_t podCapacity = 0;
  int podPercent = 0;
  bool hasMetrics = false;
  std::vector<NodeSummary> nodes;           // null on the wire when empty
  std::vector<PodEventItem> warningEvents;  // null on the wire when empty
  int warningEventCount = 0;
  WorkloadsSummary workloads;
  // The parts the identity may not read (nodes, pods, events, a workload
  // kind), each with its reason; their figures above are not counts.
  std::vector<UnreadPart> unread;
  // The members above whose values are no counts because a part they are
  // made of was not read (unreadFiguresOf); omitted on the wire when empty.
  std::vector<std::string> unreadFigures;
  // The last good overview given again because the server could not be
  // read: when it was read and why it could not be read now.
  bool stale = false;
  std::string cachedAt;
  std::string staleReason;
  // When the lists were read; not on the wire.
  std::chrono::system_clock::time_point readAt;
};

// What the ten requests of one fetch gave: each list, or the error that
// left it unread. A failed metrics request leaves the metrics empty.
struct OverviewData {
  std::optional<boost::json::value> nodeList;
  // The pods, counted as they were read.
  std::optional<OverviewPodAggregate> pods;
  // For an overview of one namespace: the pods of every namespace, for the
  // nodes' own figures.
  std::optional<OverviewPodAggregate> nodePods;
  std::optional<Error> nodePodsErr;
  // The warning events, counted over every page.
  std::optional<WarningEventsSummary> events;
  std::string metricsRaw;
  std::optional<boost::json::value> depsList;
  std::optional<boost::json::value> rssList;
  std::optional<boost::json::value> stssList;
  std::optional<boost::json::value> dssList;
  std::optional<boost::json::value> jobsList;
  std::optional<boost::json::value> cronJobsList;
  std::optional<Error> nodeErr;
  std::optional<Error> podErr;
  std::optional<Error> eventErr;
  std::optional<Error> depsErr;
  std::optional<Error> rssErr;
  std::optional<Error> stssErr;
  std::optional<Error> dssErr;
  std::optional<Error> jobsErr;
  std::optional<Error> cronJobsErr;
};

// The overview of what `data` read; a list that failed counts as empty here,
// and the fetch names it among the unread parts.
ClusterOverviewResult buildClusterOverviewResult(const OverviewData& data, std::string contextName, std::string ns);

// The members of an overview that are no counts when `unread` names the
// parts that could not be read, in the overview's member order.
std::vector<std::string> unreadFiguresOf(const std::vector<UnreadPart>& unread);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ClusterOverviewResult& r);

}  // namespace lumavane::cluster::summary
