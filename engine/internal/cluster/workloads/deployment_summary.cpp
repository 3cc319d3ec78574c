#include "cluster/workloads/deployment_summary.hpp"

#include <fmt/format.h>
#include <boost/json/object.hpp>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::workloads {

using summary::array_at;
using summary::bool_at;
using summary::int_at;
using summary::string_at;

namespace {

constexpr std::string_view kRevisionAnnotation = "deployment.kubernetes.io/revision";

}  // namespace

std::string resolveDeploymentStatus(const bj::value& d, std::int32_t desired) {
  if (bool_at(d, {"spec", "paused"})) return "Paused";
  if (desired == 0) return "Scaled Down";
  const bj::value* available = nullptr;
  const bj::value* progressing = nullptr;
  if (const auto* conditions = array_at(d, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      auto type = string_at(c, {"type"});
      if (type == "Available") available = &c;
      if (type == "Progressing") progressing = &c;
    }
  }
  if (progressing && string_at(*progressing, {"status"}) == "False") return "Degraded";
  if (int_at(d, {"status", "updatedReplicas"}) >= desired && int_at(d, {"status", "availableReplicas"}) >= desired &&
      int_at(d, {"status", "readyReplicas"}) >= desired) {
    return "Healthy";
  }
  if (available && string_at(*available, {"status"}) == "False" &&
      int_at(d, {"status", "observedGeneration"}) >= int_at(d, {"metadata", "generation"})) {
    return "Degraded";
  }
  return "Progressing";
}

DeploymentSummary convertDeploymentToSummary(const bj::value& d, kube::TimePoint now) {
  DeploymentSummary s;
  s.name = string_at(d, {"metadata", "name"});
  s.ns = string_at(d, {"metadata", "namespace"});
  s.desiredReplicas = desiredReplicas(d);
  s.status = resolveDeploymentStatus(d, s.desiredReplicas);
  s.readyReplicas = int32_at(d, {"status", "readyReplicas"});
  s.ready = fmt::format("{}/{}", s.readyReplicas, s.desiredReplicas);
  s.updatedReplicas = int32_at(d, {"status", "updatedReplicas"});
  s.availableReplicas = int32_at(d, {"status", "availableReplicas"});
  s.unavailableReplicas = int32_at(d, {"status", "unavailableReplicas"});
  s.age = age_text(d, now);
  s.creationTimestamp = creation_time_text(d);
  if (const auto* pod_spec = summary::field(d, {"spec", "template", "spec"})) s.images = template_images(*pod_spec);
  s.selector = string_map_at(d, {"spec", "selector", "matchLabels"});
  s.strategy = string_at(d, {"spec", "strategy", "type"});
  if (s.strategy.empty()) s.strategy = "RollingUpdate";
  s.labels = string_map_at(d, {"metadata", "labels"});
  s.annotations = string_map_at(d, {"metadata", "annotations"});
  if (auto it = s.annotations.find(std::string(kRevisionAnnotation)); it != s.annotations.end()) {
    s.revision = it->second;
  }
  s.paused = bool_at(d, {"spec", "paused"});
  s.generation = int_at(d, {"metadata", "generation"});
  s.observedGeneration = int_at(d, {"status", "observedGeneration"});
  s.conditions = conditions_of(d, {.probe = false, .update = true});
  return s;
}

void tag_invoke(bj::value_from_tag, bj::value& out, const DeploymentSummary& s) {
  bj::object o;
  o.reserve(21);
  o["name"] = s.name;
  o["namespace"] = s.ns;
  o["status"] = s.status;
  o["ready"] = s.ready;
  o["desiredReplicas"] = s.desiredReplicas;
  o["readyReplicas"] = s.readyReplicas;
  o["updatedReplicas"] = s.updatedReplicas;
  o["availableReplicas"] = s.availableReplicas;
  o["unavailableReplicas"] = s.unavailableReplicas;
  o["age"] = s.age;
  o["creationTimestamp"] = s.creationTimestamp;
  put_strings(o, "images", s.images);
  put_map_if(o, "selector", s.selector);
  o["strategy"] = s.strategy;
  put_text_if(o, "revision", s.revision);
  o["paused"] = s.paused;
  o["generation"] = s.generation;
  o["observedGeneration"] = s.observedGeneration;
  put_conditions_if(o, "conditions", s.conditions);
  put_map_if(o, "labels", s.labels);
  put_map_if(o, "annotations", s.annotations);
  out = std::move(o);
}

}  // namespace lumavane::cluster::workloads
