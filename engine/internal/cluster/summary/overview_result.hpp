#pragma once
// The cluster overview: the raw material of one fetch (ten lists) and the
// result built from it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/summary/overview_summaries.hpp"
#include "cluster/summary/pod_event_item.hpp"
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
};

// What the ten requests of one fetch gave. Only the node and pod errors
// count; a failed event, metrics or workload request leaves its member empty.
struct OverviewData {
  std::optional<boost::json::value> nodeList;
  // The pods, counted as they were read.
  std::optional<OverviewPodAggregate> pods;
  std::optional<boost::json::value> eventList;
  std::string metricsRaw;
  std::optional<boost::json::value> depsList;
  std::optional<boost::json::value> rssList;
  std::optional<boost::json::value> stssList;
  std::optional<boost::json::value> dssList;
  std::optional<boost::json::value> jobsList;
  std::optional<boost::json::value> cronJobsList;
  std::optional<Error> nodeErr;
  std::optional<Error> podErr;
};

// The overview of `data` (whose node and pod lists succeeded).
ClusterOverviewResult buildClusterOverviewResult(const OverviewData& data, std::string contextName, std::string ns);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ClusterOverviewResult& r);

}  // namespace lumavane::cluster::summary
