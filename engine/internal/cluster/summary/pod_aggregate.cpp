/*
 * Counts pods into one aggregate, one at a time or from a whole list. A JSON pod is first turned
 * into a protobuf message, so both forms go through the same counting. Each pod is counted by
 * phase and by health, and if it is active its requests are added to the totals and to its node.
 * Parts counted separately can then be merged.
 */
#include <algorithm>

#include "cluster/summary/container_requests.hpp"
#include "cluster/summary/fields.hpp"
#include "cluster/summary/overview_summaries.hpp"
#include "cluster/summary/pod_message.hpp"

namespace lumavane::cluster::summary {

namespace {

// Running, every container running and ready: healthy without a closer look.
bool plainly_healthy(const kube::pb::Pod& pod) {
  const auto& status = pod.status();
  if (status.phase() != "Running" || pod.metadata().has_deletiontimestamp()) return false;
  // Needed because all_of is true for an empty range: a pod whose statuses have not arrived would
  // otherwise pass as healthy.
  if (status.containerstatuses_size() != pod.spec().containers_size()) return false;
  return std::all_of(status.containerstatuses().begin(), status.containerstatuses().end(),
                     [](const kube::pb::ContainerStatus& c) { return c.ready() && c.state().has_running(); });
}

// Running and pending are counted as the Pods screen counts them: a crash
// looping pod is running by phase but failing, and counted once, as failing.
void add_health(OverviewPodAggregate& agg, const kube::pb::Pod& pod) {
  // Spares the common case the building of a row. This test must stay at least as strict as
  // podHealthClass, or the two paths would count the same pod differently.
  if (plainly_healthy(pod)) {
    ++agg.running;
    return;
  }
  auto row = podHealthRow(pod);
  switch (podHealthClass(row)) {
    case PodHealthClass::running:
      ++agg.running;
      return;
    case PodHealthClass::pending:
      ++agg.pending;
      return;
    case PodHealthClass::other:
      return;
    case PodHealthClass::failing:
      break;
  }
  ++agg.unhealthy;
  // The list stops at its limit while the count goes on.
  if (agg.unhealthyListed.size() < kUnhealthyPodsListed) agg.unhealthyListed.push_back(unhealthyPodOf(row));
}

}  // namespace

void addOverviewPod(OverviewPodAggregate& agg, const bj::value& pod) {
  addOverviewPod(agg, pod_message_from_json(pod));
}

void addOverviewPod(OverviewPodAggregate& agg, const kube::pb::Pod& pod) {
  ++agg.total;
  const std::string& phase = pod.status().phase();
  if (phase == "Failed") {
    ++agg.failed;
  } else if (phase == "Succeeded") {
    ++agg.succeeded;
  }
  // Must come before the return below, since finished pods can be failing by the health rule too.
  add_health(agg, pod);
  if (phase == "Succeeded" || phase == "Failed") return;

  const std::string& node = pod.spec().nodename();
  // Only the regular containers are passed, so requests of init containers do not count.
  const std::int64_t cpu = sum_cpu_millis(pod.spec().containers(), ResourceSide::requests);
  const std::int64_t memory = sum_memory_units(pod.spec().containers(), ResourceSide::requests);
  // An unscheduled pod counts in the cluster's requests, on no node.
  agg.totalCpuRequests += cpu;
  agg.totalMemoryRequests += memory;
  if (node.empty()) return;
  // Also creates the node's entries, so an active pod without requests leaves zeros there.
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
  agg.unhealthy += part.unhealthy;
  // Merge parts in reading order to keep the first unhealthy pods as read. part must not be agg
  // itself, as this loop appends to the list.
  for (const auto& p : part.unhealthyListed) {
    if (agg.unhealthyListed.size() >= kUnhealthyPodsListed) break;
    agg.unhealthyListed.push_back(p);
  }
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
