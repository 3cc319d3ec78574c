#pragma once
// The row of one replica set; its status rule is part of the converter.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

using ReplicaSetConditionItem = ConditionItem;  // lastTransitionTime only

struct ReplicaSetSummary {
  std::string name;
  std::string ns;
  std::string status;
  std::string ready;
  std::int32_t desiredReplicas = 1;
  std::int32_t currentReplicas = 0;
  std::int32_t readyReplicas = 0;
  std::int32_t availableReplicas = 0;
  std::string age;
  std::string creationTimestamp;
  std::vector<std::string> images;
  StringMap selector;
  std::string ownerDeployment;
  std::string revision;
  std::vector<ReplicaSetConditionItem> conditions;
  StringMap labels;
  StringMap annotations;
};

// "Scaled Down", "Degraded", "Healthy" or "Progressing".
std::string resolveReplicaSetStatus(const bj::value& replica_set, std::int32_t desired);

ReplicaSetSummary convertReplicaSetToSummary(const bj::value& replica_set, kube::TimePoint now);

void tag_invoke(bj::value_from_tag, bj::value& out, const ReplicaSetSummary& s);

}  // namespace lumavane::cluster::workloads
