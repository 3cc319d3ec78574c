/*
 * Turns the JSON of one Kubernetes StatefulSet into a flat summary row. The converter works out
 * the desired replica count first, because both the status word and the "ready/desired" text are
 * measured against it. The status rule reads only the object and that count, so it can also be
 * called without building a row. Most other fields are direct lookups, and some settings get a
 * fallback where the object has no text for them.
 */
#include "cluster/workloads/statefulset_summary.hpp"

#include <fmt/format.h>
#include <boost/json/object.hpp>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::workloads {

using summary::int_at;
using summary::optional_int_at;
using summary::string_at;

namespace {

// Takes an empty string as "not set", so a field that is present but empty also gets the fallback.
std::string or_default(std::string v, const char* fallback) { return v.empty() ? std::string(fallback) : v; }

// Names come out in spec order. A template without a name is skipped, so the list can be shorter
// than the array, and a missing array gives an empty list.
std::vector<std::string> claim_template_names(const bj::value& ss) {
  std::vector<std::string> names;
  if (const auto* claims = summary::array_at(ss, {"spec", "volumeClaimTemplates"})) {
    for (const auto& c : *claims) {
      auto name = string_at(c, {"metadata", "name"});
      if (!name.empty()) names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace

// The first matching rule wins, so the order decides the result. With 3 desired, 3 ready and 2
// updated, the ready checks pass and the updated check gives "Progressing".
std::string resolveStatefulSetStatus(const bj::value& ss, std::int32_t desired) {
  // Has to precede the ready check: a set scaled to 0 has no ready pods and would otherwise show
  // as "Degraded".
  if (desired == 0) return "Scaled Down";
  const auto ready = int_at(ss, {"status", "readyReplicas"});
  if (ready == 0) return "Degraded";
  if (ready < desired) return "Progressing";
  // Ready pods may still run the old revision, so full readiness alone does not end a rollout.
  if (int_at(ss, {"status", "updatedReplicas"}) < desired) return "Progressing";
  auto current = string_at(ss, {"status", "currentRevision"});
  auto update = string_at(ss, {"status", "updateRevision"});
  // Revisions are compared only when both are known; a missing one must not hold the set in
  // "Progressing".
  if (!current.empty() && !update.empty() && current != update) return "Progressing";
  return "Healthy";
}

StatefulSetSummary convertStatefulSetToSummary(const bj::value& ss, kube::TimePoint now) {
  StatefulSetSummary s;
  s.meta = rows::object_meta(ss, now, rows::UnsetCreation::zero_time);
  s.desiredReplicas = desiredReplicas(ss);
  s.status = resolveStatefulSetStatus(ss, s.desiredReplicas);
  s.readyReplicas = int32_at(ss, {"status", "readyReplicas"});
  s.ready = fmt::format("{}/{}", s.readyReplicas, s.desiredReplicas);
  s.currentReplicas = int32_at(ss, {"status", "currentReplicas"});
  s.updatedReplicas = int32_at(ss, {"status", "updatedReplicas"});
  s.availableReplicas = int32_at(ss, {"status", "availableReplicas"});
  if (const auto* pod_spec = summary::field(ss, {"spec", "template", "spec"})) s.images = template_images(*pod_spec);
  s.selector = string_map_at(ss, {"spec", "selector", "matchLabels"});
  s.serviceName = string_at(ss, {"spec", "serviceName"});
  s.podManagementPolicy = or_default(string_at(ss, {"spec", "podManagementPolicy"}), "OrderedReady");
  s.updateStrategy = or_default(string_at(ss, {"spec", "updateStrategy", "type"}), "RollingUpdate");
  s.partition = int32_at(ss, {"spec", "updateStrategy", "rollingUpdate", "partition"});
  s.maxUnavailable =
      int_or_string_text(summary::field(ss, {"spec", "updateStrategy", "rollingUpdate", "maxUnavailable"}));
  s.currentRevision = string_at(ss, {"status", "currentRevision"});
  s.updateRevision = string_at(ss, {"status", "updateRevision"});
  // The optional lookup decides whether the spec carries a limit and the second lookup reads it;
  // 10 is left for a spec without the field.
  s.revisionHistoryLimit =
      optional_int_at(ss, {"spec", "revisionHistoryLimit"}) ? int32_at(ss, {"spec", "revisionHistoryLimit"}) : 10;
  s.minReadySeconds = int32_at(ss, {"spec", "minReadySeconds"});
  s.volumeClaimTemplates = claim_template_names(ss);
  s.persistentVolumeClaimRetentionWhenDeleted =
      or_default(string_at(ss, {"spec", "persistentVolumeClaimRetentionPolicy", "whenDeleted"}), "Retain");
  s.persistentVolumeClaimRetentionWhenScaled =
      or_default(string_at(ss, {"spec", "persistentVolumeClaimRetentionPolicy", "whenScaled"}), "Retain");
  s.ordinalsStart = int32_at(ss, {"spec", "ordinals", "start"});
  s.collisionCount = int32_at(ss, {"status", "collisionCount"});
  s.generation = int_at(ss, {"metadata", "generation"});
  s.observedGeneration = int_at(ss, {"status", "observedGeneration"});
  s.conditions = conditions_of(ss, {});
  return s;
}

}  // namespace lumavane::cluster::workloads
