/*
 * Combines the parts of one fetch into the overview result, names the figures that an unread part
 * makes meaningless, and writes the result as JSON. Building runs in a fixed order: metrics are
 * parsed first, node rows and totals are built from them and the pod aggregate, and the cluster
 * totals come last. A part that was not read counts as empty while building, so its zeros are told
 * from real ones only through unreadFiguresOf.
 */
#include "cluster/summary/overview_result.hpp"

#include <algorithm>
#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "cluster/summary/fields.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::summary {

namespace bj = boost::json;

namespace {

// Borrows the value inside the optional, which must outlive the pointer; an unread list becomes
// null, which items_of turns into an empty array.
const bj::value* ptr(const std::optional<bj::value>& v) { return v ? &*v : nullptr; }

}  // namespace

ClusterOverviewResult buildClusterOverviewResult(const OverviewData& data, std::string contextName, std::string ns) {
  const bj::array& nodes = items_of(ptr(data.nodeList));
  // Pods of the overview's own scope, with zeros throughout when they were not read.
  const OverviewPodAggregate aggregate = data.pods.value_or(OverviewPodAggregate{});

  const auto usage = parseOverviewNodeMetrics(data.metricsRaw);
  // A node's own figures are the node's: in an overview of one namespace
  // they come from the pods of every namespace, when those could be read.
  const bool one_namespace = !ns.empty();
  // Both branches are const lvalues, so this binds a reference and copies nothing. If the pods of
  // all namespaces are missing, the rows fall back to the namespace's own figures.
  const OverviewPodAggregate& onNodes = one_namespace && data.nodePods ? *data.nodePods : aggregate;
  auto [rows, nodeTotals] = buildNodeSummaries(nodes, usage, onNodes);
  // namespacePods is set only in an overview of one namespace, and is 0 for a node that runs none
  // of its pods. In an overview of all namespaces it stays unset and off the wire.
  if (one_namespace) {
    for (auto& row : rows) {
      auto it = aggregate.activeByNode.find(row.name);
      row.namespacePods = it == aggregate.activeByNode.end() ? 0 : it->second;
    }
  }
  auto events = data.events.value_or(WarningEventsSummary{});
  auto workloads = summarizeWorkloads({ptr(data.depsList), ptr(data.rssList), ptr(data.stssList), ptr(data.dssList),
                                       ptr(data.jobsList), ptr(data.cronJobsList)});
  // The cluster figures use the overview's own pods and not onNodes, so for one namespace they
  // show that namespace's requests against the capacity of all nodes.
  const auto totals =
      computeOverviewClusterTotals(static_cast<std::size_t>(aggregate.total), nodeTotals, aggregate, usage);

  // The fields unread, unreadFigures, stale, cachedAt, staleReason and readAt keep their defaults
  // here and are left to the caller.
  ClusterOverviewResult r;
  r.contextName = std::move(contextName);
  r.ns = std::move(ns);
  r.totalNodes = static_cast<int>(nodes.size());
  r.readyNodes = nodeTotals.readyNodes;
  r.totalPods = aggregate.total;
  r.runningPods = aggregate.running;
  r.pendingPods = aggregate.pending;
  r.failedPods = aggregate.failed;
  r.succeededPods = aggregate.succeeded;
  r.unhealthyPods = aggregate.unhealthy;
  r.unhealthyPodList = aggregate.unhealthyListed;
  // Rounding comes after the percentages were computed from the exact sums, so it does not shift
  // them.
  r.totalCpuCores = round_to_tenth(totals.totalCpuCores);
  r.allocatedCpuCores = round_to_tenth(totals.allocatedCpuCores);
  r.cpuPercent = totals.cpuPercent;
  // Used cores keep two decimals so that a small load stays visible: 37 millicores show as 0.04,
  // where a tenth would give 0.
  r.usedCpuCores = round_to_hundredth(totals.usedCpuCores);
  r.cpuUsagePercent = totals.cpuUsagePercent;
  r.totalMemoryGiB = round_to_tenth(totals.totalMemoryGiB);
  r.allocatedMemoryGiB = round_to_tenth(totals.allocatedMemoryGiB);
  r.memoryPercent = totals.memoryPercent;
  r.usedMemoryGiB = round_to_tenth(totals.usedMemoryGiB);
  r.memoryUsagePercent = totals.memoryUsagePercent;
  r.podCapacity = nodeTotals.podCapacity;
  r.podPercent = totals.podPercent;
  r.hasMetrics = usage.hasMetrics;
  r.nodes = std::move(rows);
  r.warningEvents = std::move(events.newest);
  r.warningEventCount = events.count;
  r.workloads = std::move(workloads);
  return r;
}

// Looks up each part by its exact name and keeps the members that depend on it. With only "pods"
// unread, totalPods, cpuPercent and podPercent are listed, but totalNodes and podCapacity are not.
std::vector<std::string> unreadFiguresOf(const std::vector<UnreadPart>& unread) {
  auto refused = [&](std::string_view part) {
    return std::any_of(unread.begin(), unread.end(), [&](const UnreadPart& u) { return u.name == part; });
  };
  // A ratio of requests or pods to capacity needs both nodes and pods, so either one unread spoils
  // it. Dotted names below point at members nested inside workloads.
  const bool nodes = refused("nodes"), pods = refused("pods"), events = refused("events");
  // Each member with the parts it is made of.
  const std::pair<const char*, bool> members[] = {
      {"totalNodes", nodes},
      {"readyNodes", nodes},
      {"totalPods", pods},
      {"runningPods", pods},
      {"pendingPods", pods},
      {"failedPods", pods},
      {"succeededPods", pods},
      {"totalCpuCores", nodes},
      {"allocatedCpuCores", pods},
      {"cpuPercent", nodes || pods},
      {"totalMemoryGiB", nodes},
      {"allocatedMemoryGiB", pods},
      {"memoryPercent", nodes || pods},
      {"podCapacity", nodes},
      {"podPercent", nodes || pods},
      {"nodes", nodes},
      {"warningEvents", events},
      {"warningEventCount", events},
      {"workloads.deployments", refused("deployments")},
      {"workloads.replicaSets", refused("replicaSets")},
      {"workloads.statefulSets", refused("statefulSets")},
      {"workloads.daemonSets", refused("daemonSets")},
      {"workloads.jobs", refused("jobs")},
      {"workloads.cronJobs", refused("cronJobs")},
      {"unhealthyPods", pods},
  };
  std::vector<std::string> out;
  // The table's order is the output order and follows the order in which tag_invoke writes the
  // members, so a new member belongs at the matching place in both.
  for (const auto& [member, unreadHere] : members) {
    if (unreadHere) out.emplace_back(member);
  }
  return out;
}

// Members are written in insertion order, so moving an assignment changes the wire order.
void tag_invoke(bj::value_from_tag, bj::value& out, const ClusterOverviewResult& r) {
  bj::object o;
  o["contextName"] = r.contextName;
  if (!r.ns.empty()) o["namespace"] = r.ns;
  o["totalNodes"] = r.totalNodes;
  o["readyNodes"] = r.readyNodes;
  o["totalPods"] = r.totalPods;
  o["runningPods"] = r.runningPods;
  o["pendingPods"] = r.pendingPods;
  o["failedPods"] = r.failedPods;
  o["succeededPods"] = r.succeededPods;
  o["totalCpuCores"] = r.totalCpuCores;
  o["allocatedCpuCores"] = r.allocatedCpuCores;
  o["cpuPercent"] = r.cpuPercent;
  // Usage figures are omitted when they are 0, while hasMetrics is written every time and tells
  // whether metrics were there at all.
  if (r.usedCpuCores != 0) o["usedCpuCores"] = r.usedCpuCores;
  if (r.cpuUsagePercent != 0) o["cpuUsagePercent"] = r.cpuUsagePercent;
  o["totalMemoryGiB"] = r.totalMemoryGiB;
  o["allocatedMemoryGiB"] = r.allocatedMemoryGiB;
  o["memoryPercent"] = r.memoryPercent;
  if (r.usedMemoryGiB != 0) o["usedMemoryGiB"] = r.usedMemoryGiB;
  if (r.memoryUsagePercent != 0) o["memoryUsagePercent"] = r.memoryUsagePercent;
  o["podCapacity"] = r.podCapacity;
  o["podPercent"] = r.podPercent;
  o["hasMetrics"] = r.hasMetrics;
  if (r.nodes.empty()) {
    o["nodes"] = nullptr;
  } else {
    bj::array a;
    // Each row is converted by the NodeSummary overload of tag_invoke, so a change to a row's
    // members belongs there.
    for (const auto& n : r.nodes) a.push_back(bj::value_from(n));
    o["nodes"] = std::move(a);
  }
  if (r.warningEvents.empty()) {
    o["warningEvents"] = nullptr;
  } else {
    bj::array a;
    for (const auto& e : r.warningEvents) a.push_back(bj::value_from(e));
    o["warningEvents"] = std::move(a);
  }
  o["warningEventCount"] = r.warningEventCount;
  o["workloads"] = bj::value_from(r.workloads);
  if (!r.unread.empty()) o["unread"] = json::to_value(r.unread);
  if (!r.unreadFigures.empty()) o["unreadFigures"] = json::to_value(r.unreadFigures);
  o["unhealthyPods"] = r.unhealthyPods;
  if (!r.unhealthyPodList.empty()) o["unhealthyPodList"] = json::to_value(r.unhealthyPodList);
  // The three stale members appear together or not at all, so cachedAt and staleReason have no
  // effect on the wire unless stale is set.
  if (r.stale) {
    o["stale"] = true;
    o["cachedAt"] = r.cachedAt;
    o["staleReason"] = r.staleReason;
  }
  out = std::move(o);
}

}  // namespace lumavane::cluster::summary
