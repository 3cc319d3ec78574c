#include "cluster/rows/row_fields.hpp"

#include <chrono>
#include <cstdint>
#include <limits>

#include "cluster/summary/fields.hpp"
#include "cluster/summary/format.hpp"

namespace lumavane::cluster::rows {

std::string list_namespace(std::string ns) {
  if (ns == "all") ns.clear();
  return ns;
}

StringMap string_map_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  StringMap out;
  const auto* obj = summary::object_at(v, path);
  if (!obj) return out;
  for (const auto& kv : *obj) {
    if (const auto* s = kv.value().if_string()) out.emplace(std::string(kv.key()), std::string(*s));
  }
  return out;
}

std::string time_text_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  auto t = summary::time_at(v, path);
  return t ? kube::format_rfc3339_local(*t) : std::string();
}

std::string creation_time_text(const bj::value& obj) {
  return kube::format_rfc3339_local(summary::time_at(obj, {"metadata", "creationTimestamp"}));
}

std::string creationTime(const bj::value& obj) { return time_text_at(obj, {"metadata", "creationTimestamp"}); }

std::string age_text(const bj::value& obj, kube::TimePoint now) {
  auto created = summary::time_at(obj, {"metadata", "creationTimestamp"});
  if (!created) return summary::formatAge(std::numeric_limits<std::int64_t>::max());
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *created);
  return summary::formatAge(elapsed.count());
}

ObjectMeta object_meta(const bj::value& obj, kube::TimePoint now, UnsetCreation unset) {
  ObjectMeta m;
  m.name = summary::string_at(obj, {"metadata", "name"});
  m.ns = summary::string_at(obj, {"metadata", "namespace"});
  m.age = age_text(obj, now);
  m.creationTimestamp = unset == UnsetCreation::zero_time ? creation_time_text(obj) : creationTime(obj);
  m.labels = string_map_at(obj, {"metadata", "labels"});
  m.annotations = string_map_at(obj, {"metadata", "annotations"});
  return m;
}

}  // namespace lumavane::cluster::rows
