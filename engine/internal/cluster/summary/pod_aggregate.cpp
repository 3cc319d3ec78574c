#include "cluster/summary/container_requests.hpp"
#include "cluster/summary/fields.hpp"
#include "cluster/summary/overview_summaries.hpp"
#include "cluster/summary/pod_message.hpp"

namespace lumavane::cluster::summary {

void addOverviewPod(OverviewPodAggregate& agg, const bj::value& pod) {
  addOverviewPod(agg, pod_message_from_json(pod));
}

void addOverviewPod(OverviewPodAggregate& agg, const kube::pb::Pod& pod) {
  ++agg.total;
  const std::string& phase = pod.status().phase();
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

  const std::string& node = pod.spec().nodename();
  const std::int64_t cpu = sum_cpu_millis(pod.spec().containers(), ResourceSide::requests);
  const std::int64_t memory = sum_memory_units(pod.spec().containers(), ResourceSide::requests);
  // An unscheduled pod counts in the cluster's requests, on no node.
  agg.totalCpuRequests += cpu;
  agg.totalMemoryRequests += memory;
  if (node.empty()) return;
  ++agg.activeByNode[node];
  agg.cpuRequestsByNode[node] += cpu;
  agg.memoryRequestsByNode[node] += memory;
}

void mergeOverviewPods(OverviewPodAggregate& agg, const OverviewPodAggregate& part) {
  agg.total += part.total;
  agg.running += part.running;
  agg.pending += part.pending;
  agg.failed += part.failed;
  agg.succeeded += part.succeeded;
  agg.totalCpuRequests += part.totalCpuRequests;
  agg.totalMemoryRequests += part.totalMemoryRequests;
  for (const auto& [node, n] : part.activeByNode) agg.activeByNode[node] += n;
  for (const auto& [node, n] : part.cpuRequestsByNode) agg.cpuRequestsByNode[node] += n;
  for (const auto& [node, n] : part.memoryRequestsByNode) agg.memoryRequestsByNode[node] += n;
}

OverviewPodAggregate aggregateOverviewPods(const bj::array& pods) {
  OverviewPodAggregate agg;
  for (const auto& pod : pods) addOverviewPod(agg, pod);
  return agg;
}

}  // namespace lumavane::cluster::summary
