/*
 * Defines the row for one cron job together with the mapping from its fields to JSON keys. A
 * converter fills the row from the object's JSON and a time point, calling the status resolver on
 * the way. The static `members` then offers key and field pairs to a visitor, so the JSON key
 * names are decided here and not in the converter.
 */
#pragma once
// The row of one cron job. The job template's settings are shown only as the
// template sets them, with no defaults.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/workloads/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

struct CronJobSummary {
  rows::ObjectMeta meta;
  std::string status;
  std::string schedule;
  std::string timeZone;
  bool suspend = false;
  std::string concurrencyPolicy;
  std::int64_t startingDeadlineSeconds = 0;
  // The initial 3, and the 1 below, equal the fallbacks the converter uses for absent limits, so
  // change both places together.
  std::int32_t successfulJobHistoryLimit = 3;
  std::int32_t failedJobHistoryLimit = 1;
  std::int32_t activeJobs = 0;
  std::string lastScheduleTime;
  std::string lastSuccessfulTime;
  std::vector<std::string> images;
  StringMap selector;
  // Optional so that unset differs from a real 0; a `parallelism` of 0 is a valid setting that
  // starts no pods.
  std::optional<std::int32_t> parallelism;
  std::optional<std::int32_t> completions;
  std::optional<std::int32_t> backoffLimit;
  std::optional<std::int64_t> activeDeadlineSeconds;
  std::optional<std::int32_t> ttlSecondsAfterFinished;

  // The keys are what readers of the JSON depend on: `meta` is flattened into the row, and the
  // history limit keys say "Job" where the Kubernetes fields say "Jobs".
  template <class V>
  static void members(V& v, CronJobSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("status", s.status);
    v("schedule", s.schedule);
    v("timeZone", s.timeZone, json::omit_empty);
    v("suspend", s.suspend);
    v("concurrencyPolicy", s.concurrencyPolicy);
    v("startingDeadlineSeconds", s.startingDeadlineSeconds);
    v("successfulJobHistoryLimit", s.successfulJobHistoryLimit);
    v("failedJobHistoryLimit", s.failedJobHistoryLimit);
    v("activeJobs", s.activeJobs);
    v("lastScheduleTime", s.lastScheduleTime, json::omit_empty);
    v("lastSuccessfulTime", s.lastSuccessfulTime, json::omit_empty);
    v("age", s.meta.age);
    v("creationTimestamp", s.meta.creationTimestamp);
    v("images", s.images);
    v("selector", s.selector, json::omit_empty);
    v("parallelism", s.parallelism, json::omit_empty);
    v("completions", s.completions, json::omit_empty);
    v("backoffLimit", s.backoffLimit, json::omit_empty);
    v("activeDeadlineSeconds", s.activeDeadlineSeconds, json::omit_empty);
    v("ttlSecondsAfterFinished", s.ttlSecondsAfterFinished, json::omit_empty);
    v("labels", s.meta.labels, json::omit_empty);
    v("annotations", s.meta.annotations, json::omit_empty);
  }
};

// "Suspended", else "Active" while it lists an active job, else "Idle".
std::string resolveCronJobStatus(const bj::value& cron_job);

// Pass the same `now` for all rows of one list so that their ages can be compared.
CronJobSummary convertCronJobToSummary(const bj::value& cron_job, kube::TimePoint now);

}  // namespace lumavane::cluster::workloads
