/*
 * Builds a deployment's row from its JSON and decides its display status. The converter works out
 * the desired replica count first, because both the status rule and the ready text depend on it.
 * The status rule combines the spec, the replica counts and two of the conditions, and the order
 * of its checks decides which one wins.
 */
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

// The deployment controller keeps the rollout number in this annotation; status has no field for
// it.
constexpr std::string_view kRevisionAnnotation = "deployment.kubernetes.io/revision";

}  // namespace

std::string resolveDeploymentStatus(const bj::value& d, std::int32_t desired) {
  if (bool_at(d, {"spec", "paused"})) return "Paused";
  // Has to come before the counts are compared: with desired 0 they would all be high enough and
  // give Healthy.
  if (desired == 0) return "Scaled Down";
  // Both point into `d` and stay null when the condition is absent, so each is tested before use.
  const bj::value* available = nullptr;
  const bj::value* progressing = nullptr;
  if (const auto* conditions = array_at(d, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      auto type = string_at(c, {"type"});
      if (type == "Available") available = &c;
      if (type == "Progressing") progressing = &c;
    }
  }
  // A rollout reported as stalled is Degraded even when the counts below are all reached.
  if (progressing && string_at(*progressing, {"status"}) == "False") return "Degraded";
  if (int_at(d, {"status", "updatedReplicas"}) >= desired && int_at(d, {"status", "availableReplicas"}) >= desired &&
      int_at(d, {"status", "readyReplicas"}) >= desired) {
    return "Healthy";
  }
  // Unavailability counts only once the controller has seen the newest spec: generation 5 with
  // observedGeneration 4 falls through to Progressing.
  if (available && string_at(*available, {"status"}) == "False" &&
      int_at(d, {"status", "observedGeneration"}) >= int_at(d, {"metadata", "generation"})) {
    return "Degraded";
  }
  return "Progressing";
}

DeploymentSummary convertDeploymentToSummary(const bj::value& d, kube::TimePoint now) {
  DeploymentSummary s;
  s.meta = rows::object_meta(d, now, rows::UnsetCreation::zero_time);
  s.desiredReplicas = desiredReplicas(d);
  s.status = resolveDeploymentStatus(d, s.desiredReplicas);
  s.readyReplicas = int32_at(d, {"status", "readyReplicas"});
  s.ready = fmt::format("{}/{}", s.readyReplicas, s.desiredReplicas);
  s.updatedReplicas = int32_at(d, {"status", "updatedReplicas"});
  s.availableReplicas = int32_at(d, {"status", "availableReplicas"});
  s.unavailableReplicas = int32_at(d, {"status", "unavailableReplicas"});
  if (const auto* pod_spec = summary::field(d, {"spec", "template", "spec"})) s.images = template_images(*pod_spec);
  s.selector = string_map_at(d, {"spec", "selector", "matchLabels"});
  s.strategy = string_at(d, {"spec", "strategy", "type"});
  if (s.strategy.empty()) s.strategy = "RollingUpdate";
  // Without the annotation the revision stays empty and is not an error.
  if (auto it = s.meta.annotations.find(std::string(kRevisionAnnotation)); it != s.meta.annotations.end()) {
    s.revision = it->second;
  }
  s.paused = bool_at(d, {"spec", "paused"});
  s.generation = int_at(d, {"metadata", "generation"});
  s.observedGeneration = int_at(d, {"status", "observedGeneration"});
  s.conditions = conditions_of(d, {.probe = false, .update = true});
  return s;
}

}  // namespace lumavane::cluster::workloads
