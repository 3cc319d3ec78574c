#include "cluster/workloads/restart_annotation.hpp"

#include <chrono>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <boost/json/object.hpp>

namespace lumavane::cluster::workloads {

namespace bj = boost::json;

std::string restartedAtValue(kube::TimePoint now) {
  // fmt writes a time point in the local zone; the stamp is UTC.
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", fmt::gmtime(std::chrono::system_clock::to_time_t(now)));
}

namespace {

// The object member `key` of `parent`, made an empty object when it is
// absent or null.
bj::object* object_member(bj::object& parent, std::string_view key) {
  auto& v = parent[key];
  if (v.is_null()) v = bj::object();
  return v.if_object();
}

}  // namespace

Status stampRestart(bj::value& controller, kube::TimePoint now) {
  auto* obj = controller.if_object();
  auto* spec = obj ? obj->if_contains("spec") : nullptr;
  auto* template_ = spec && spec->is_object() ? spec->get_object().if_contains("template") : nullptr;
  if (!template_ || !template_->is_object()) return Error("the object has no pod template");
  auto* metadata = object_member(template_->get_object(), "metadata");
  auto* annotations = metadata ? object_member(*metadata, "annotations") : nullptr;
  if (!annotations) return Error("the pod template's annotations are not a map");
  (*annotations)[kRestartedAtAnnotation] = restartedAtValue(now);
  return {};
}

}  // namespace lumavane::cluster::workloads
