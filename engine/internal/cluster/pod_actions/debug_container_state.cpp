#include "cluster/pod_actions/debug_container_state.hpp"

#include <array>
#include <string_view>

#include <boost/json.hpp>

namespace lumavane::pod_actions {

namespace bj = boost::json;

namespace {

// Waiting reasons that do not pass by waiting longer.
constexpr std::array<std::string_view, 6> kFailingWaits = {"CrashLoopBackOff",  "ErrImagePull",
                                                           "ImagePullBackOff",  "InvalidImageName",
                                                           "ErrImageNeverPull", "CreateContainerError"};

std::string text_of(const bj::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return "";
  return std::string(v->get_string());
}

std::string reason_text(const bj::object& state) {
  std::string reason = text_of(state, "reason");
  std::string message = text_of(state, "message");
  if (reason.empty()) return message;
  if (message.empty()) return reason;
  return reason + ": " + message;
}

const bj::object* object_at(const bj::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_object() ? &v->get_object() : nullptr;
}

}  // namespace

DebugLaunchState debug_launch_state(const bj::value& pod, const std::string& name) {
  if (!pod.is_object()) return {};
  const auto* status = object_at(pod.get_object(), "status");
  if (!status) return {};
  auto* list = status->if_contains("ephemeralContainerStatuses");
  if (!list || !list->is_array()) return {};
  for (const auto& entry : list->get_array()) {
    if (!entry.is_object() || text_of(entry.get_object(), "name") != name) continue;
    const auto* state = object_at(entry.get_object(), "state");
    if (!state) return {};
    if (object_at(*state, "running")) return {DebugLaunch::ready, ""};
    if (const auto* terminated = object_at(*state, "terminated")) {
      std::string why = reason_text(*terminated);
      return {DebugLaunch::failed, why.empty() ? "terminated" : "terminated: " + why};
    }
    if (const auto* waiting = object_at(*state, "waiting")) {
      std::string reason = text_of(*waiting, "reason");
      for (auto failing : kFailingWaits) {
        if (reason == failing) return {DebugLaunch::failed, reason_text(*waiting)};
      }
    }
    return {};
  }
  return {};
}

}  // namespace lumavane::pod_actions
