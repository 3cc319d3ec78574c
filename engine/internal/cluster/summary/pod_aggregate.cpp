#include "cluster/summary/fields.hpp"
#include "cluster/summary/overview_summaries.hpp"

namespace lumavane::cluster::summary {

void addOverviewPod(OverviewPodAggregate& agg, const bj::value& pod) {
  ++agg.total;
  const std::string phase = string_at(pod, {"status", "phase"});
  if (phase == "Failed") {
    ++agg.failed;
  } else if (phase == "Pending") {
    ++agg.pending;
  } else if (phase == "Running") {
    ++agg.running;
  } else if (phase == "Succeeded") {
    ++agg.succeeded;
  }
  if (phase == "Succeeded" || phase == "Failed") return;

  const std::string node = string_at(pod, {"spec", "nodeName"});
  const auto* containers = array_at(pod, {"spec", "containers"});
  const std::int64_t cpu = sum_container_millis(containers, "requests", "cpu");
  const std::int64_t memory = sum_container_units(containers, "requests", "memory");
  // An unscheduled pod counts in the cluster's requests, on no node.
  agg.totalCpuRequests += cpu;
  agg.totalMemoryRequests += memory;
  if (node.empty()) return;
  ++agg.activeByNode[node];
  agg.cpuRequestsByNode[node] += cpu;
  agg.memoryRequestsByNode[node] += memory;
}

OverviewPodAggregate aggregateOverviewPods(const bj::array& pods) {
  OverviewPodAggregate agg;
  for (const auto& pod : pods) addOverviewPod(agg, pod);
  return agg;
}

}  // namespace lumavane::cluster::summary
