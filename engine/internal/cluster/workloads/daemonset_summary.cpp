/*
 * Turns a daemon set's JSON into the flat row a list shows. The converter reads fields by their
 * paths, asks the status rule for the display status, and fills in defaults where the spec leaves
 * some settings out. The status rule reads the same object rather than the finished row, so it
 * also works by itself.
 */
#include "cluster/workloads/daemonset_summary.hpp"

#include <fmt/format.h>
#include <boost/json/object.hpp>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::workloads {

using summary::int_at;
using summary::string_at;

namespace {

// A rolling daemon set without its own limits replaces one pod at a time
// and surges none.
std::string rolling_limit(const bj::value& ds, bool rolling, std::string_view key, const char* fallback) {
  // The limits apply to rolling updates alone; under another strategy such as OnDelete a dash is
  // shown even if the object holds values.
  if (!rolling) return "-";
  auto text = int_or_string_text(summary::field(ds, {"spec", "updateStrategy", "rollingUpdate", key}));
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace

std::string resolveDaemonSetStatus(const bj::value& ds) {
  const auto desired = int_at(ds, {"status", "desiredNumberScheduled"});
  const auto ready = int_at(ds, {"status", "numberReady"});
  // Checked first, so it outweighs full counts: 3 ready of 3 with 1 misscheduled is Degraded.
  if (int_at(ds, {"status", "numberMisscheduled"}) > 0) return "Degraded";
  if (desired > 0 && ready == 0) return "Degraded";
  // Ready pods may still be old ones: desired 3, ready 3, updated 2 is a rollout under way.
  if (ready < desired || int_at(ds, {"status", "updatedNumberScheduled"}) < desired ||
      int_at(ds, {"status", "numberAvailable"}) < desired) {
    return "Progressing";
  }
  // Desired 0 with nothing misscheduled also ends here, since no count is below 0.
  return "Healthy";
}

DaemonSetSummary convertDaemonSetToSummary(const bj::value& ds, kube::TimePoint now) {
  DaemonSetSummary s;
  s.meta = rows::object_meta(ds, now, rows::UnsetCreation::zero_time);
  s.status = resolveDaemonSetStatus(ds);
  s.desiredNumberScheduled = int32_at(ds, {"status", "desiredNumberScheduled"});
  s.currentNumberScheduled = int32_at(ds, {"status", "currentNumberScheduled"});
  s.numberReady = int32_at(ds, {"status", "numberReady"});
  s.ready = fmt::format("{}/{}", s.numberReady, s.desiredNumberScheduled);
  s.updatedNumberScheduled = int32_at(ds, {"status", "updatedNumberScheduled"});
  s.numberAvailable = int32_at(ds, {"status", "numberAvailable"});
  s.numberUnavailable = int32_at(ds, {"status", "numberUnavailable"});
  s.numberMisscheduled = int32_at(ds, {"status", "numberMisscheduled"});
  if (const auto* pod_spec = summary::field(ds, {"spec", "template", "spec"})) s.images = template_images(*pod_spec);
  s.selector = string_map_at(ds, {"spec", "selector", "matchLabels"});
  s.nodeSelector = string_map_at(ds, {"spec", "template", "spec", "nodeSelector"});
  s.updateStrategy = string_at(ds, {"spec", "updateStrategy", "type"});
  // Has to precede the comparison below, or a daemon set without a type would get dashes for its
  // limits.
  if (s.updateStrategy.empty()) s.updateStrategy = "RollingUpdate";
  const bool rolling = s.updateStrategy == "RollingUpdate";
  s.maxUnavailable = rolling_limit(ds, rolling, "maxUnavailable", "1");
  s.maxSurge = rolling_limit(ds, rolling, "maxSurge", "0");
  s.minReadySeconds = int32_at(ds, {"spec", "minReadySeconds"});
  // Presence is tested apart from the value, so 10 stands in for an absent field alone.
  s.revisionHistoryLimit = summary::optional_int_at(ds, {"spec", "revisionHistoryLimit"})
                               ? int32_at(ds, {"spec", "revisionHistoryLimit"})
                               : 10;
  s.collisionCount = int32_at(ds, {"status", "collisionCount"});
  s.generation = int_at(ds, {"metadata", "generation"});
  s.observedGeneration = int_at(ds, {"status", "observedGeneration"});
  s.conditions = conditions_of(ds, {});
  return s;
}

}  // namespace lumavane::cluster::workloads
