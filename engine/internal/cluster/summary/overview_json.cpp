// The overview's rows on the wire, members in their fixed order.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "cluster/summary/overview_summaries.hpp"

namespace lumavane::cluster::summary {

namespace bj = boost::json;

namespace {

// An empty list gives an empty array; callers that want the member left out test for that first.
bj::array strings(const std::vector<std::string>& list) {
  bj::array a;
  for (const auto& s : list) a.emplace_back(s);
  return a;
}

}  // namespace

// Boost.JSON objects keep insertion order, so the order of these assignments is the order on the
// wire.
void tag_invoke(bj::value_from_tag, bj::value& out, const NodeSummary& n) {
  bj::object o;
  o["name"] = n.name;
  o["status"] = n.status;
  o["roles"] = strings(n.roles);
  o["version"] = n.version;
  o["architecture"] = n.architecture;
  o["internalIP"] = n.internalIP;
  if (!n.podCIDR.empty()) o["podCIDR"] = n.podCIDR;
  if (!n.podCIDRs.empty()) o["podCIDRs"] = strings(n.podCIDRs);
  o["cpuCapacity"] = n.cpuCapacity;
  o["cpuCores"] = n.cpuCores;
  o["cpuAllocated"] = n.cpuAllocated;
  o["cpuPercent"] = n.cpuPercent;
  if (!n.cpuUsage.empty()) o["cpuUsage"] = n.cpuUsage;
  // A zero percentage is omitted, so its absence can mean either no measurement or a usage that
  // came out as 0. The cpuUsage text tells the two apart.
  if (n.cpuUsagePercent != 0) o["cpuUsagePercent"] = n.cpuUsagePercent;
  o["memoryCapacity"] = n.memoryCapacity;
  o["memoryGiB"] = n.memoryGiB;
  o["memoryAllocated"] = n.memoryAllocated;
  o["memoryPercent"] = n.memoryPercent;
  if (!n.memoryUsage.empty()) o["memoryUsage"] = n.memoryUsage;
  if (n.memoryUsagePercent != 0) o["memoryUsagePercent"] = n.memoryUsagePercent;
  o["podCapacity"] = n.podCapacity;
  o["activePods"] = n.activePods;
  // Tests whether the optional is set, not its value: a count of 0 is written, and the member is
  // missing only when no count was assigned.
  if (n.namespacePods) o["namespacePods"] = *n.namespacePods;
  out = std::move(o);
}

void tag_invoke(bj::value_from_tag, bj::value& out, const WorkloadControllerHealth& h) {
  bj::object o;
  o["total"] = h.total;
  o["ready"] = h.ready;
  o["degraded"] = h.degraded;
  // Left out when empty, unlike the three counts, which are written even when 0.
  if (!h.unreadyList.empty()) o["unreadyList"] = strings(h.unreadyList);
  out = std::move(o);
}

// All six kinds are written whatever they hold, so a reader can rely on each member being there.
void tag_invoke(bj::value_from_tag, bj::value& out, const WorkloadsSummary& w) {
  bj::object o;
  o["deployments"] = bj::value_from(w.deployments);
  o["replicaSets"] = bj::value_from(w.replicaSets);
  o["statefulSets"] = bj::value_from(w.statefulSets);
  o["daemonSets"] = bj::value_from(w.daemonSets);
  o["jobs"] = bj::value_from(w.jobs);
  o["cronJobs"] = bj::value_from(w.cronJobs);
  out = std::move(o);
}

}  // namespace lumavane::cluster::summary
