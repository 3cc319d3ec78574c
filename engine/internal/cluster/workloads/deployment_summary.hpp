/*
 * Defines the row of a deployment and the names its fields are written under. The converter fills
 * it once from the object's JSON, and the members template passes the fields to a visitor, with
 * the nested metadata flattened among them. Fields marked omit_empty are those that may have
 * nothing to show, such as the revision.
 */
#pragma once
// The row of one deployment and its display status.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

using DeploymentConditionItem = ConditionItem;  // lastUpdateTime and lastTransitionTime

struct DeploymentSummary {
  rows::ObjectMeta meta;
  std::string status;
  // Ready over desired replicas, for example "2/3".
  std::string ready;
  // Starts at 1, the Kubernetes default for a deployment that sets no replica count.
  std::int32_t desiredReplicas = 1;
  std::int32_t readyReplicas = 0;
  std::int32_t updatedReplicas = 0;
  std::int32_t availableReplicas = 0;
  std::int32_t unavailableReplicas = 0;
  std::vector<std::string> images;
  StringMap selector;
  std::string strategy;
  // Text rather than a number, since it is copied unparsed from an annotation.
  std::string revision;
  bool paused = false;
  std::int64_t generation = 0;
  std::int64_t observedGeneration = 0;
  std::vector<DeploymentConditionItem> conditions;

  // Takes the row by non-const reference, so a visitor gets the fields themselves; a new field is
  // invisible to visitors until it is added here.
  template <class V>
  static void members(V& v, DeploymentSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("status", s.status);
    v("ready", s.ready);
    v("desiredReplicas", s.desiredReplicas);
    v("readyReplicas", s.readyReplicas);
    v("updatedReplicas", s.updatedReplicas);
    v("availableReplicas", s.availableReplicas);
    v("unavailableReplicas", s.unavailableReplicas);
    v("age", s.meta.age);
    v("creationTimestamp", s.meta.creationTimestamp);
    v("images", s.images);
    v("selector", s.selector, json::omit_empty);
    v("strategy", s.strategy);
    v("revision", s.revision, json::omit_empty);
    v("paused", s.paused);
    v("generation", s.generation);
    v("observedGeneration", s.observedGeneration);
    v("conditions", s.conditions, json::omit_empty);
    v("labels", s.meta.labels, json::omit_empty);
    v("annotations", s.meta.annotations, json::omit_empty);
  }
};

// "Paused", "Scaled Down", "Degraded", "Healthy" or "Progressing".
std::string resolveDeploymentStatus(const bj::value& deployment, std::int32_t desired);

// Calls the status rule with the same desired count it stores, so status, ready text and
// desiredReplicas agree.
DeploymentSummary convertDeploymentToSummary(const bj::value& deployment, kube::TimePoint now);

}  // namespace lumavane::cluster::workloads
