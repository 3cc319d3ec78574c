#pragma once
// The row of one daemon set; its counts come from status, and its status rule
// is part of the converter.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

using DaemonSetConditionItem = ConditionItem;  // lastTransitionTime only

struct DaemonSetSummary {
  std::string name;
  std::string ns;
  std::string status;
  std::string ready;
  std::int32_t desiredNumberScheduled = 0;
  std::int32_t currentNumberScheduled = 0;
  std::int32_t numberReady = 0;
  std::int32_t updatedNumberScheduled = 0;
  std::int32_t numberAvailable = 0;
  std::int32_t numberUnavailable = 0;
  std::int32_t numberMisscheduled = 0;
  std::string age;
  std::string creationTimestamp;
  std::vector<std::string> images;
  StringMap selector;
  StringMap nodeSelector;
  std::string updateStrategy;
  std::string maxUnavailable;
  std::string maxSurge;
  std::int32_t minReadySeconds = 0;
  std::int32_t revisionHistoryLimit = 10;
  std::int32_t collisionCount = 0;
  std::int64_t generation = 0;
  std::int64_t observedGeneration = 0;
  std::vector<DaemonSetConditionItem> conditions;
  StringMap labels;
  StringMap annotations;
};

// "Degraded", "Progressing" or "Healthy"; a daemon set is never scaled down.
std::string resolveDaemonSetStatus(const bj::value& daemon_set);

DaemonSetSummary convertDaemonSetToSummary(const bj::value& daemon_set, kube::TimePoint now);

void tag_invoke(bj::value_from_tag, bj::value& out, const DaemonSetSummary& s);

}  // namespace lumavane::cluster::workloads
