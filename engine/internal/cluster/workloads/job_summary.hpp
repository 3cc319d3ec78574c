#pragma once
// The row of one batch job and the job status rule, which the overview's
// unhealthy-job count shares.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

using JobConditionItem = ConditionItem;  // lastProbeTime and lastTransitionTime

struct JobSummary {
  rows::ObjectMeta meta;
  std::string status;
  std::string completions;  // "succeeded/desired"
  std::int32_t desiredCompletions = 1;
  std::int32_t active = 0;
  std::int32_t succeeded = 0;
  std::int32_t failed = 0;
  std::string duration;  // "" until the job starts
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

  template <class V>
  static void members(V& v, JobSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("status", s.status);
    v("completions", s.completions);
    v("desiredCompletions", s.desiredCompletions);
    v("active", s.active);
    v("succeeded", s.succeeded);
    v("failed", s.failed);
    v("duration", s.duration);
    v("age", s.meta.age);
    v("creationTimestamp", s.meta.creationTimestamp);
    v("startTime", s.startTime, json::omit_empty);
    v("completionTime", s.completionTime, json::omit_empty);
    v("images", s.images);
    v("selector", s.selector, json::omit_empty);
    v("ownerCronJob", s.ownerCronJob, json::omit_empty);
    v("parallelism", s.parallelism);
    v("backoffLimit", s.backoffLimit);
    v("activeDeadlineSeconds", s.activeDeadlineSeconds);
    v("ttlSecondsAfterFinished", s.ttlSecondsAfterFinished);
    v("suspend", s.suspend);
    v("completionMode", s.completionMode);
    v("conditions", s.conditions, json::omit_empty);
    v("labels", s.meta.labels, json::omit_empty);
    v("annotations", s.meta.annotations, json::omit_empty);
  }
};

// "Failed" or "Complete" from the first true condition of those types, else
// "Suspended", "Running" (active pods or started) or "Pending".
std::string resolveJobStatus(const bj::value& job);

// The row of `job` with its age and running duration measured at `now`.
JobSummary convertJobToSummary(const bj::value& job, kube::TimePoint now);

}  // namespace lumavane::cluster::workloads
