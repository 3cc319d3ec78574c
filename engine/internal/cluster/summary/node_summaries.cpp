/*
 * Builds one display row per node and, in the same pass, the totals over all nodes. Identity and
 * capacity come from the node object, while requests, pod counts and usage are joined in by node
 * name from the pod aggregate and the parsed metrics. The raw numbers feed the totals before
 * anything is rounded, and the rows are sorted by name at the end.
 */
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "cluster/summary/fields.hpp"
#include "cluster/summary/format.hpp"
#include "cluster/summary/overview_summaries.hpp"
#include "cluster/summary/percent.hpp"

namespace lumavane::cluster::summary {

namespace {

constexpr std::string_view role_prefix = "node-role.kubernetes.io/";
constexpr double gib = 1024.0 * 1024.0 * 1024.0;
constexpr std::int64_t default_pod_capacity = 110;

// Gives a zero value for a missing key and never inserts one, so a node without pods counts as 0.
template <class Map>
auto lookup(const Map& m, std::string_view key) -> typename Map::mapped_type {
  auto it = m.find(key);
  return it == m.end() ? typename Map::mapped_type{} : it->second;
}

// A node without conditions, or whose Ready condition is False or Unknown, is not ready.
bool node_ready(const bj::value& node) {
  if (const auto* conditions = array_at(node, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      if (string_at(c, {"type"}) == "Ready" && string_at(c, {"status"}) == "True") return true;
    }
  }
  return false;
}

std::vector<std::string> node_roles(const bj::value& node, const std::string& name) {
  std::vector<std::string> roles;
  if (const auto* labels = object_at(node, {"metadata", "labels"})) {
    for (const auto& [key, value] : *labels) {
      std::string_view k = key;
      // The role is the part of the label key after the prefix; the label's value is ignored. The
      // strict size test skips a key that is only the prefix, which would give an empty role name.
      if (k.size() > role_prefix.size() && k.substr(0, role_prefix.size()) == role_prefix) {
        roles.emplace_back(k.substr(role_prefix.size()));
      }
    }
  }
  // Without a role label the role is inferred from the node's name, ignoring case: "Master-1"
  // gives control-plane and "node-a" gives worker. The list is therefore never empty.
  if (roles.empty()) {
    std::string lower = name;
    // The unsigned char parameter matters, because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool control = lower.find("control-plane") != std::string::npos || lower.find("master") != std::string::npos;
    roles.emplace_back(control ? "control-plane" : "worker");
  }
  return roles;
}

// The first InternalIP entry wins, and a node without one shows a dash.
std::string internal_ip(const bj::value& node) {
  if (const auto* addresses = array_at(node, {"status", "addresses"})) {
    for (const auto& a : *addresses) {
      if (string_at(a, {"type"}) == "InternalIP") return string_at(a, {"address"});
    }
  }
  return "-";
}

std::vector<std::string> string_list(const bj::array* list) {
  std::vector<std::string> out;
  if (!list) return out;
  for (const auto& v : *list) {
    if (const auto* s = v.if_string()) out.emplace_back(*s);
  }
  return out;
}

}  // namespace

// std::round takes halves away from zero. These helpers are outside the unnamed namespace because
// buildClusterOverviewResult rounds its figures with them too.
double round_to_tenth(double x) { return std::round(x * 10) / 10; }
double round_to_hundredth(double x) { return std::round(x * 100) / 100; }

std::pair<std::vector<NodeSummary>, OverviewNodeTotals> buildNodeSummaries(const bj::array& nodes,
                                                                           const OverviewNodeUsage& usage,
                                                                           const OverviewPodAggregate& pods) {
  std::vector<NodeSummary> rows;
  OverviewNodeTotals totals;
  rows.reserve(nodes.size());
  for (const auto& node : nodes) {
    NodeSummary n;
    n.name = string_at(node, {"metadata", "name"});
    const bool ready = node_ready(node);
    n.status = ready ? "Ready" : "NotReady";
    if (ready) ++totals.readyNodes;
    n.roles = node_roles(node, n.name);
    n.version = string_at(node, {"status", "nodeInfo", "kubeletVersion"});
    n.architecture = string_at(node, {"status", "nodeInfo", "architecture"});
    n.internalIP = internal_ip(node);
    n.podCIDR = string_at(node, {"spec", "podCIDR"});
    n.podCIDRs = string_list(array_at(node, {"spec", "podCIDRs"}));

    const std::int64_t cpuCapacity = milli_quantity(field(node, {"status", "capacity", "cpu"}));
    std::int64_t cpuAllocatable = milli_quantity(field(node, {"status", "allocatable", "cpu"}));
    // A missing, unreadable or zero allocatable amount falls back to capacity, so the usage
    // percentage still has a base when the capacity is known. The fallback also enters the totals.
    if (cpuAllocatable < 1) cpuAllocatable = cpuCapacity;
    const std::int64_t memCapacity = unit_quantity(field(node, {"status", "capacity", "memory"}));
    std::int64_t memAllocatable = unit_quantity(field(node, {"status", "allocatable", "memory"}));
    if (memAllocatable < 1) memAllocatable = memCapacity;
    // Pods per node are tried as allocatable first, then as capacity, then as the default of 110,
    // so each node adds at least 1 to the total pod capacity.
    std::int64_t podCapacity = unit_quantity(field(node, {"status", "allocatable", "pods"}));
    if (podCapacity < 1) podCapacity = unit_quantity(field(node, {"status", "capacity", "pods"}));
    if (podCapacity < 1) podCapacity = default_pod_capacity;

    const std::int64_t cpuRequests = lookup(pods.cpuRequestsByNode, n.name);
    const std::int64_t memRequests = lookup(pods.memoryRequestsByNode, n.name);

    // The text and the number are rounded separately from the same millicores: 3920 gives "3.9
    // Cores" and 3.9.
    n.cpuCapacity = fmt::format("{:.1f} Cores", static_cast<double>(cpuCapacity) / 1000.0);
    n.cpuCores = round_to_tenth(static_cast<double>(cpuCapacity) / 1000.0);
    n.cpuAllocated = fmt::format("{}m", cpuRequests);
    n.cpuPercent = truncated_percent(cpuRequests, cpuCapacity);
    // Uses find and not lookup, to tell an unmeasured node from one using 0. Unmeasured leaves the
    // text empty and the JSON omits it, while a measured 0 shows as "0m".
    if (auto it = usage.cpuByNode.find(n.name); it != usage.cpuByNode.end()) {
      n.cpuUsage = fmt::format("{}m", it->second);
      n.cpuUsagePercent = rounded_percent(it->second, cpuAllocatable);
    }

    n.memoryCapacity = formatBytes(memCapacity);
    n.memoryGiB = round_to_tenth(static_cast<double>(memCapacity) / gib);
    n.memoryAllocated = formatBytes(memRequests);
    n.memoryPercent = truncated_percent(memRequests, memCapacity);
    if (auto it = usage.memoryByNode.find(n.name); it != usage.memoryByNode.end()) {
      n.memoryUsage = formatBytes(it->second);
      n.memoryUsagePercent = rounded_percent(it->second, memAllocatable);
    }

    n.podCapacity = podCapacity;
    n.activePods = lookup(pods.activeByNode, n.name);

    totals.cpuCapacity += cpuCapacity;
    totals.cpuAllocatable += cpuAllocatable;
    totals.memoryCapacity += memCapacity;
    totals.memoryAllocatable += memAllocatable;
    totals.podCapacity += podCapacity;
    // The row is moved away here, so n must not be read after this line.
    rows.push_back(std::move(n));
  }
  // Names compare as plain strings, so node-10 comes before node-2.
  std::sort(rows.begin(), rows.end(), [](const NodeSummary& a, const NodeSummary& b) { return a.name < b.name; });
  return {std::move(rows), totals};
}

}  // namespace lumavane::cluster::summary
