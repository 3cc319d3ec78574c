/*
 * Defines the row of a daemon set and how it is laid out for a visitor. The converter fills the
 * row from the object's JSON, and the members template then hands the fields to the visitor under
 * their output names. The object metadata is nested in the struct but flattened in that output, so
 * name, age and labels stand beside the counts.
 */
#pragma once
// The row of one daemon set; its counts come from status, and its status rule
// is part of the converter.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

using DaemonSetConditionItem = ConditionItem;  // lastTransitionTime only

struct DaemonSetSummary {
  rows::ObjectMeta meta;
  std::string status;
  // Text made of numberReady and desiredNumberScheduled, such as "2/3"; it has to be rebuilt if
  // either count changes.
  std::string ready;
  std::int32_t desiredNumberScheduled = 0;
  std::int32_t currentNumberScheduled = 0;
  std::int32_t numberReady = 0;
  std::int32_t updatedNumberScheduled = 0;
  std::int32_t numberAvailable = 0;
  // Copied from status, not worked out as desired minus available.
  std::int32_t numberUnavailable = 0;
  std::int32_t numberMisscheduled = 0;
  std::vector<std::string> images;
  StringMap selector;
  StringMap nodeSelector;
  std::string updateStrategy;
  // Text, because Kubernetes allows a count or a percentage such as "25%"; "-" when the strategy
  // is not RollingUpdate.
  std::string maxUnavailable;
  std::string maxSurge;
  std::int32_t minReadySeconds = 0;
  std::int32_t revisionHistoryLimit = 10;
  std::int32_t collisionCount = 0;
  std::int64_t generation = 0;
  // A value below generation means the controller has not yet acted on the newest spec, so the
  // counts may describe an older one.
  std::int64_t observedGeneration = 0;
  std::vector<DaemonSetConditionItem> conditions;

  // The names are the output's keys, so renaming one changes what readers of the row see, while
  // renaming a C++ field does not.
  template <class V>
  static void members(V& v, DaemonSetSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("status", s.status);
    v("ready", s.ready);
    v("desiredNumberScheduled", s.desiredNumberScheduled);
    v("currentNumberScheduled", s.currentNumberScheduled);
    v("numberReady", s.numberReady);
    v("updatedNumberScheduled", s.updatedNumberScheduled);
    v("numberAvailable", s.numberAvailable);
    v("numberUnavailable", s.numberUnavailable);
    v("numberMisscheduled", s.numberMisscheduled);
    v("age", s.meta.age);
    v("creationTimestamp", s.meta.creationTimestamp);
    v("images", s.images);
    v("selector", s.selector, json::omit_empty);
    v("nodeSelector", s.nodeSelector, json::omit_empty);
    v("updateStrategy", s.updateStrategy);
    v("maxUnavailable", s.maxUnavailable);
    v("maxSurge", s.maxSurge);
    v("minReadySeconds", s.minReadySeconds);
    v("revisionHistoryLimit", s.revisionHistoryLimit);
    v("collisionCount", s.collisionCount);
    v("generation", s.generation);
    v("observedGeneration", s.observedGeneration);
    v("conditions", s.conditions, json::omit_empty);
    v("labels", s.meta.labels, json::omit_empty);
    v("annotations", s.meta.annotations, json::omit_empty);
  }
};

// "Degraded", "Progressing" or "Healthy"; a daemon set is never scaled down.
std::string resolveDaemonSetStatus(const bj::value& daemon_set);

// Age is measured at `now`, so rows built with the same value can be compared with each other.
DaemonSetSummary convertDaemonSetToSummary(const bj::value& daemon_set, kube::TimePoint now);

}  // namespace lumavane::cluster::workloads
