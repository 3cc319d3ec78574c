#pragma once
// Pieces that the workload rows share: pod template images, copied label
// maps, condition items, the texts of times and integer-or-percent values,
// and the namespace and row order rules of the lists.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

namespace bj = boost::json;

using StringMap = std::map<std::string, std::string>;

// The namespace a list asks the API for: "all" means every namespace, as the
// empty namespace does.
std::string list_namespace(std::string ns);

// The images of a pod spec's containers (init containers not read), in order,
// each distinct text once, empty ones skipped.
std::vector<std::string> template_images(const bj::value& pod_spec);

// A copy of the string map at `path`; members that are not strings are skipped.
StringMap string_map_at(const bj::value& v, std::initializer_list<std::string_view> path);

// RFC 3339 in the local zone, or "" when the time at `path` is unset.
std::string time_text_at(const bj::value& v, std::initializer_list<std::string_view> path);
// metadata.creationTimestamp in the local zone; the zero time's text when unset.
std::string creation_time_text(const bj::value& obj);
// formatAge of the time since metadata.creationTimestamp (an unset time counts
// from year 1, as the zero time does).
std::string age_text(const bj::value& obj, kube::TimePoint now);

// An integer-or-string member ("25%", 2) as text: the decimal integer, or the
// string as written; "" when absent.
std::string int_or_string_text(const bj::value* v);

// A 32-bit count (Kubernetes int32 fields); values outside the range saturate.
std::int32_t int32_at(const bj::value& v, std::initializer_list<std::string_view> path);

// spec.replicas, or 1 when unset (deployments, replica sets, stateful sets).
std::int32_t desiredReplicas(const bj::value& obj);

// One status condition of a workload row. Deployments carry lastUpdateTime,
// jobs lastProbeTime, every kind lastTransitionTime; unset times stay "" and
// are left out on the wire.
struct ConditionItem {
  std::string type;
  std::string status;
  std::string reason;
  std::string message;
  std::string lastProbeTime;
  std::string lastUpdateTime;
  std::string lastTransitionTime;
};

struct ConditionTimes {
  bool probe = false;
  bool update = false;
};

// The items of status.conditions, in order.
std::vector<ConditionItem> conditions_of(const bj::value& obj, ConditionTimes times);

// JSON writing helpers for the rows' members in their fixed order.
void put_text_if(bj::object& o, std::string_view key, const std::string& v);
void put_map_if(bj::object& o, std::string_view key, const StringMap& m);
void put_strings(bj::object& o, std::string_view key, const std::vector<std::string>& v);
void put_conditions_if(bj::object& o, std::string_view key, const std::vector<ConditionItem>& v);

// Rows ordered by namespace, then name, byte by byte.
template <class Row>
void sort_by_namespace_and_name(std::vector<Row>& rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.ns != b.ns) return a.ns < b.ns;
    return a.name < b.name;
  });
}

}  // namespace lumavane::cluster::workloads
