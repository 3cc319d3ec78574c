#include "cluster/pod_actions/debug_container_reuse.hpp"

#include <string_view>

#include <boost/json.hpp>

namespace lumavane::pod_actions {

namespace bj = boost::json;

namespace {

const bj::value* member(const bj::value& v, std::string_view key) {
  return v.is_object() ? v.get_object().if_contains(key) : nullptr;
}

std::string text_at(const bj::value& v, std::string_view key) {
  const auto* m = member(v, key);
  return m && m->is_string() ? std::string(m->get_string()) : std::string();
}

const bj::array* list_at(const bj::value& pod, std::string_view part, std::string_view key) {
  const auto* p = member(pod, part);
  const auto* l = p ? member(*p, key) : nullptr;
  return l && l->is_array() ? &l->get_array() : nullptr;
}

bool is_running(const bj::value& status) {
  const auto* state = member(status, "state");
  const auto* running = state ? member(*state, "running") : nullptr;
  return running && running->is_object();
}

}  // namespace

std::optional<std::string> reusable_debug_container(const bj::value& pod, const std::string& target) {
  const auto* statuses = list_at(pod, "status", "ephemeralContainerStatuses");
  const auto* specs = list_at(pod, "spec", "ephemeralContainers");
  if (!statuses || !specs) return std::nullopt;
  for (const auto& status : *statuses) {
    if (!is_running(status)) continue;
    const std::string name = text_at(status, "name");
    for (const auto& spec : *specs) {
      if (text_at(spec, "name") != name) continue;
      if (target.empty() || text_at(spec, "targetContainerName") == target) return name;
    }
  }
  return std::nullopt;
}

std::vector<std::string> taken_container_names(const bj::value& pod) {
  std::vector<std::string> names;
  for (auto key : {"containers", "initContainers", "ephemeralContainers"}) {
    if (const auto* list = list_at(pod, "spec", key)) {
      for (const auto& c : *list) names.push_back(text_at(c, "name"));
    }
  }
  return names;
}

}  // namespace lumavane::pod_actions
