#include "cluster/workloads/replicaset_summary.hpp"

#include <fmt/format.h>
#include <boost/json/object.hpp>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::workloads {

using summary::array_at;
using summary::int_at;
using summary::string_at;

namespace {

std::string owner_deployment(const bj::value& rs) {
  if (const auto* owners = array_at(rs, {"metadata", "ownerReferences"})) {
    for (const auto& o : *owners) {
      if (string_at(o, {"kind"}) == "Deployment") return string_at(o, {"name"});
    }
  }
  return {};
}

}  // namespace

std::string resolveReplicaSetStatus(const bj::value& rs, std::int32_t desired) {
  if (desired == 0) return "Scaled Down";
  if (const auto* conditions = array_at(rs, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      if (string_at(c, {"type"}) == "ReplicaFailure" && string_at(c, {"status"}) == "True") return "Degraded";
    }
  }
  const auto ready = int_at(rs, {"status", "readyReplicas"});
  if (ready >= desired) return "Healthy";
  if (ready != 0) return "Progressing";
  return "Degraded";
}

ReplicaSetSummary convertReplicaSetToSummary(const bj::value& rs, kube::TimePoint now) {
  ReplicaSetSummary s;
  s.meta = rows::object_meta(rs, now, rows::UnsetCreation::zero_time);
  s.desiredReplicas = desiredReplicas(rs);
  s.status = resolveReplicaSetStatus(rs, s.desiredReplicas);
  s.readyReplicas = int32_at(rs, {"status", "readyReplicas"});
  s.ready = fmt::format("{}/{}", s.readyReplicas, s.desiredReplicas);
  s.currentReplicas = int32_at(rs, {"status", "replicas"});
  s.availableReplicas = int32_at(rs, {"status", "availableReplicas"});
  if (const auto* pod_spec = summary::field(rs, {"spec", "template", "spec"})) s.images = template_images(*pod_spec);
  s.selector = string_map_at(rs, {"spec", "selector", "matchLabels"});
  s.ownerDeployment = owner_deployment(rs);
  if (auto it = s.meta.annotations.find("deployment.kubernetes.io/revision"); it != s.meta.annotations.end()) {
    s.revision = it->second;
  }
  s.conditions = conditions_of(rs, {});
  return s;
}

}  // namespace lumavane::cluster::workloads
