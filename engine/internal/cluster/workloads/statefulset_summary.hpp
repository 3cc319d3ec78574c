/*
 * Holds the flat row for one StatefulSet and declares the two functions that produce its content.
 * The converter fills the row from the API object, and the member visitor then hands each field to
 * a caller-supplied visitor under its output key. A new field therefore needs a member, an
 * assignment in the converter and a line in the visitor.
 */
#pragma once
// The row of one stateful set; its status rule is part of the converter.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

using StatefulSetConditionItem = ConditionItem;  // lastTransitionTime only

// The initial values match the converter's fallbacks where a number has one: 1 desired replica and
// a history limit of 10.
struct StatefulSetSummary {
  rows::ObjectMeta meta;
  std::string status;
  // Ready over desired as text, for example "2/3".
  std::string ready;
  std::int32_t desiredReplicas = 1;
  std::int32_t currentReplicas = 0;
  std::int32_t readyReplicas = 0;
  std::int32_t updatedReplicas = 0;
  std::int32_t availableReplicas = 0;
  std::vector<std::string> images;
  StringMap selector;
  std::string serviceName;
  std::string podManagementPolicy;
  std::string updateStrategy;
  // In a rolling update, only pods with an ordinal at or above this number move to the new
  // revision.
  std::int32_t partition = 0;
  // Kept as text because Kubernetes accepts either a count or a percentage here, such as 1 or
  // "25%".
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
  // While this is below generation, the controller has not yet acted on the latest spec, and the
  // status fields may describe an older one.
  std::int64_t observedGeneration = 0;
  std::vector<StatefulSetConditionItem> conditions;

  // Calls the visitor with a key, a reference to the field and, for some fields, the omit_empty
  // marker. The metadata is flattened into the same level as the other keys, and its ns member
  // goes out as "namespace". The strings here are the external names, so renaming a C++ member
  // leaves the output unchanged as long as its key stays.
  template <class V>
  static void members(V& v, StatefulSetSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("status", s.status);
    v("ready", s.ready);
    v("desiredReplicas", s.desiredReplicas);
    v("currentReplicas", s.currentReplicas);
    v("readyReplicas", s.readyReplicas);
    v("updatedReplicas", s.updatedReplicas);
    v("availableReplicas", s.availableReplicas);
    v("age", s.meta.age);
    v("creationTimestamp", s.meta.creationTimestamp);
    v("images", s.images);
    v("selector", s.selector, json::omit_empty);
    v("serviceName", s.serviceName, json::omit_empty);
    v("podManagementPolicy", s.podManagementPolicy);
    v("updateStrategy", s.updateStrategy);
    v("partition", s.partition);
    v("maxUnavailable", s.maxUnavailable, json::omit_empty);
    v("currentRevision", s.currentRevision, json::omit_empty);
    v("updateRevision", s.updateRevision, json::omit_empty);
    v("revisionHistoryLimit", s.revisionHistoryLimit);
    v("minReadySeconds", s.minReadySeconds);
    v("volumeClaimTemplates", s.volumeClaimTemplates);
    v("persistentVolumeClaimRetentionWhenDeleted", s.persistentVolumeClaimRetentionWhenDeleted);
    v("persistentVolumeClaimRetentionWhenScaled", s.persistentVolumeClaimRetentionWhenScaled);
    v("ordinalsStart", s.ordinalsStart);
    v("collisionCount", s.collisionCount);
    v("generation", s.generation);
    v("observedGeneration", s.observedGeneration);
    v("conditions", s.conditions, json::omit_empty);
    v("labels", s.meta.labels, json::omit_empty);
    v("annotations", s.meta.annotations, json::omit_empty);
  }
};

// "Scaled Down", "Degraded", "Progressing" or "Healthy".
std::string resolveStatefulSetStatus(const bj::value& stateful_set, std::int32_t desired);

// The current time is a parameter, so a caller can convert many objects against one instant and a
// test can fix it.
StatefulSetSummary convertStatefulSetToSummary(const bj::value& stateful_set, kube::TimePoint now);

}  // namespace lumavane::cluster::workloads
