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
#include "json/decode.hpp"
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
using rows::sort_by_namespace_and_name;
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

  template <class V>
  static void members(V& v, ConditionItem& c) {
    v("type", c.type);
    v("status", c.status);
    v("reason", c.reason, json::omit_empty);
    v("message", c.message, json::omit_empty);
    v("lastProbeTime", c.lastProbeTime, json::omit_empty);
    v("lastUpdateTime", c.lastUpdateTime, json::omit_empty);
    v("lastTransitionTime", c.lastTransitionTime, json::omit_empty);
  }
};

struct ConditionTimes {
  bool probe = false;
  bool update = false;
};

// The items of status.conditions, in order.
std::vector<ConditionItem> conditions_of(const bj::value& obj, ConditionTimes times);

}  // namespace lumavane::cluster::workloads
