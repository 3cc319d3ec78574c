#include "cluster/workloads/row_fields.hpp"

#include <chrono>
#include <limits>

#include <boost/json/array.hpp>

#include "cluster/summary/fields.hpp"
#include "cluster/summary/format.hpp"

namespace lumavane::cluster::workloads {

using summary::field;

std::vector<std::string> template_images(const bj::value& pod_spec) {
  std::vector<std::string> images;
  const auto* containers = summary::array_at(pod_spec, {"containers"});
  if (!containers) return images;
  for (const auto& c : *containers) {
    auto image = summary::string_at(c, {"image"});
    if (image.empty() || std::find(images.begin(), images.end(), image) != images.end()) continue;
    images.push_back(std::move(image));
  }
  return images;
}

std::string int_or_string_text(const bj::value* v) {
  if (!v) return {};
  if (const auto* s = v->if_string()) return std::string(*s);
  if (const auto* i = v->if_int64()) return std::to_string(*i);
  if (const auto* u = v->if_uint64()) return std::to_string(*u);
  return {};
}

std::int32_t int32_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  auto n = summary::int_at(v, path);
  if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (n < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(n);
}

std::int32_t desiredReplicas(const bj::value& obj) {
  return summary::optional_int_at(obj, {"spec", "replicas"}) ? int32_at(obj, {"spec", "replicas"}) : 1;
}

std::vector<ConditionItem> conditions_of(const bj::value& obj, ConditionTimes times) {
  std::vector<ConditionItem> out;
  const auto* conditions = summary::array_at(obj, {"status", "conditions"});
  if (!conditions) return out;
  out.reserve(conditions->size());
  for (const auto& c : *conditions) {
    ConditionItem item;
    item.type = summary::string_at(c, {"type"});
    item.status = summary::string_at(c, {"status"});
    item.reason = summary::string_at(c, {"reason"});
    item.message = summary::string_at(c, {"message"});
    if (times.probe) item.lastProbeTime = time_text_at(c, {"lastProbeTime"});
    if (times.update) item.lastUpdateTime = time_text_at(c, {"lastUpdateTime"});
    item.lastTransitionTime = time_text_at(c, {"lastTransitionTime"});
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace lumavane::cluster::workloads
