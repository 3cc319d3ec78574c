/*
 * Turns the node, pod and usage sums into the cluster's percentages and its core and GiB figures.
 * The sums arrive in millicores and bytes and leave as unrounded doubles, which
 * buildClusterOverviewResult rounds later.
 */
#include "cluster/summary/overview_summaries.hpp"
#include "cluster/summary/percent.hpp"

namespace lumavane::cluster::summary {

OverviewClusterTotals computeOverviewClusterTotals(std::size_t listedPods, const OverviewNodeTotals& nodes,
                                                   const OverviewPodAggregate& pods, const OverviewNodeUsage& usage) {
  constexpr double gib = 1024.0 * 1024.0 * 1024.0;
  // Divides as double to keep the fraction: 2500 millicores give 2.5 cores.
  auto cores = [](std::int64_t millis) { return static_cast<double>(millis) / 1000.0; };
  auto gibs = [&](std::int64_t bytes) { return static_cast<double>(bytes) / gib; };
  OverviewClusterTotals t;
  // Requests are set against capacity and usage against allocatable, the same pairing
  // buildNodeSummaries uses for a single node, so the two must change together.
  t.cpuPercent = truncated_percent(pods.totalCpuRequests, nodes.cpuCapacity);
  t.cpuUsagePercent = rounded_percent(usage.totalCpu, nodes.cpuAllocatable);
  t.memoryPercent = truncated_percent(pods.totalMemoryRequests, nodes.memoryCapacity);
  t.memoryUsagePercent = rounded_percent(usage.totalMemory, nodes.memoryAllocatable);
  t.podPercent = truncated_percent(static_cast<std::int64_t>(listedPods), nodes.podCapacity);
  t.totalCpuCores = cores(nodes.cpuCapacity);
  t.allocatedCpuCores = cores(pods.totalCpuRequests);
  t.usedCpuCores = cores(usage.totalCpu);
  t.totalMemoryGiB = gibs(nodes.memoryCapacity);
  t.allocatedMemoryGiB = gibs(pods.totalMemoryRequests);
  t.usedMemoryGiB = gibs(usage.totalMemory);
  return t;
}

}  // namespace lumavane::cluster::summary
