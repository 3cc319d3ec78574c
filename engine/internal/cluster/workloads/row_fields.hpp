#pragma once
// Pieces that the workload rows share beyond those of every row: pod
// template images, condition items and integer-or-percent values.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "cluster/rows/list_items.hpp"
#include "cluster/rows/list_result.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/rows/row_fields.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

namespace bj = boost::json;

using rows::age_text;
using rows::async_list_items;
using rows::creation_time_text;
using rows::ItemFn;
using rows::list_namespace;
using rows::list_value;
using rows::ListItemReader;
using rows::objectYaml;
using rows::PodYamlResult;
using rows::string_map_at;
using rows::StringMap;
using rows::time_text_at;

// The images of a pod spec's containers (init containers not read), in order,
// each distinct text once, empty ones skipped.
std::vector<std::string> template_images(const bj::value& pod_spec);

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
