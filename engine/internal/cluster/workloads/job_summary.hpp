#pragma once
// The row of one batch job and the job status rule, which the overview's
// unhealthy-job count shares.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

using JobConditionItem = ConditionItem;  // lastProbeTime and lastTransitionTime

struct JobSummary {
  std::string name;
  std::string ns;
  std::string status;
  std::string completions;  // "succeeded/desired"
  std::int32_t desiredCompletions = 1;
  std::int32_t active = 0;
  std::int32_t succeeded = 0;
  std::int32_t failed = 0;
  std::string duration;  // "" until the job starts
  std::string age;
  std::string creationTimestamp;
  std::string startTime;
  std::string completionTime;
  std::vector<std::string> images;
  StringMap selector;
  std::string ownerCronJob;
  std::int32_t parallelism = 1;
  std::int32_t backoffLimit = 6;
  std::int64_t activeDeadlineSeconds = 0;
  std::int32_t ttlSecondsAfterFinished = 0;
  bool suspend = false;
  std::string completionMode;
  std::vector<JobConditionItem> conditions;
  StringMap labels;
  StringMap annotations;
};

// "Failed" or "Complete" from the first true condition of those types, else
// "Suspended", "Running" (active pods or started) or "Pending".
std::string resolveJobStatus(const bj::value& job);

// The row of `job` with its age and running duration measured at `now`.
JobSummary convertJobToSummary(const bj::value& job, kube::TimePoint now);

void tag_invoke(bj::value_from_tag, bj::value& out, const JobSummary& s);

}  // namespace lumavane::cluster::workloads
