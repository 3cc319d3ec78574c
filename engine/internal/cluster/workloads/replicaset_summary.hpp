#pragma once
// The row of one replica set; its status rule is part of the converter.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

using ReplicaSetConditionItem = ConditionItem;  // lastTransitionTime only

struct ReplicaSetSummary {
  rows::ObjectMeta meta;
  std::string status;
  std::string ready;
  std::int32_t desiredReplicas = 1;
  std::int32_t currentReplicas = 0;
  std::int32_t readyReplicas = 0;
  std::int32_t availableReplicas = 0;
  std::vector<std::string> images;
  StringMap selector;
  std::string ownerDeployment;
  std::string revision;
  std::vector<ReplicaSetConditionItem> conditions;

  template <class V>
  static void members(V& v, ReplicaSetSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("status", s.status);
    v("ready", s.ready);
    v("desiredReplicas", s.desiredReplicas);
    v("currentReplicas", s.currentReplicas);
    v("readyReplicas", s.readyReplicas);
    v("availableReplicas", s.availableReplicas);
    v("age", s.meta.age);
    v("creationTimestamp", s.meta.creationTimestamp);
    v("images", s.images);
    v("selector", s.selector, json::omit_empty);
    v("ownerDeployment", s.ownerDeployment, json::omit_empty);
    v("revision", s.revision, json::omit_empty);
    v("conditions", s.conditions, json::omit_empty);
    v("labels", s.meta.labels, json::omit_empty);
    v("annotations", s.meta.annotations, json::omit_empty);
  }
};

// "Scaled Down", "Degraded", "Healthy" or "Progressing".
std::string resolveReplicaSetStatus(const bj::value& replica_set, std::int32_t desired);

ReplicaSetSummary convertReplicaSetToSummary(const bj::value& replica_set, kube::TimePoint now);

}  // namespace lumavane::cluster::workloads
