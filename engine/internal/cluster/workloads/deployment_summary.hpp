#pragma once
// The row of one deployment and its display status.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

using DeploymentConditionItem = ConditionItem;  // lastUpdateTime and lastTransitionTime

struct DeploymentSummary {
  std::string name;
  std::string ns;
  std::string status;
  std::string ready;
  std::int32_t desiredReplicas = 1;
  std::int32_t readyReplicas = 0;
  std::int32_t updatedReplicas = 0;
  std::int32_t availableReplicas = 0;
  std::int32_t unavailableReplicas = 0;
  std::string age;
  std::string creationTimestamp;
  std::vector<std::string> images;
  StringMap selector;
  std::string strategy;
  std::string revision;
  bool paused = false;
  std::int64_t generation = 0;
  std::int64_t observedGeneration = 0;
  std::vector<DeploymentConditionItem> conditions;
  StringMap labels;
  StringMap annotations;
};

// "Paused", "Scaled Down", "Degraded", "Healthy" or "Progressing".
std::string resolveDeploymentStatus(const bj::value& deployment, std::int32_t desired);

DeploymentSummary convertDeploymentToSummary(const bj::value& deployment, kube::TimePoint now);

void tag_invoke(bj::value_from_tag, bj::value& out, const DeploymentSummary& s);

}  // namespace lumavane::cluster::workloads
