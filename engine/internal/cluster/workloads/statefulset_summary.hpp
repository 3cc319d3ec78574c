#pragma once
// The row of one stateful set; its status rule is part of the converter.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

using StatefulSetConditionItem = ConditionItem;  // lastTransitionTime only

struct StatefulSetSummary {
  std::string name;
  std::string ns;
  std::string status;
  std::string ready;
  std::int32_t desiredReplicas = 1;
  std::int32_t currentReplicas = 0;
  std::int32_t readyReplicas = 0;
  std::int32_t updatedReplicas = 0;
  std::int32_t availableReplicas = 0;
  std::string age;
  std::string creationTimestamp;
  std::vector<std::string> images;
  StringMap selector;
  std::string serviceName;
  std::string podManagementPolicy;
  std::string updateStrategy;
  std::int32_t partition = 0;
  std::string maxUnavailable;
  std::string currentRevision;
  std::string updateRevision;
  std::int32_t revisionHistoryLimit = 10;
  std::int32_t minReadySeconds = 0;
  std::vector<std::string> volumeClaimTemplates;
  std::string persistentVolumeClaimRetentionWhenDeleted;
  std::string persistentVolumeClaimRetentionWhenScaled;
  std::int32_t ordinalsStart = 0;
  std::int32_t collisionCount = 0;
  std::int64_t generation = 0;
  std::int64_t observedGeneration = 0;
  std::vector<StatefulSetConditionItem> conditions;
  StringMap labels;
  StringMap annotations;
};

// "Scaled Down", "Degraded", "Progressing" or "Healthy".
std::string resolveStatefulSetStatus(const bj::value& stateful_set, std::int32_t desired);

StatefulSetSummary convertStatefulSetToSummary(const bj::value& stateful_set, kube::TimePoint now);

void tag_invoke(bj::value_from_tag, bj::value& out, const StatefulSetSummary& s);

}  // namespace lumavane::cluster::workloads
