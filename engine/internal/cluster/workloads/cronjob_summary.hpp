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
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

struct CronJobSummary {
  std::string name;
  std::string ns;
  std::string status;
  std::string schedule;
  std::string timeZone;
  bool suspend = false;
  std::string concurrencyPolicy;
  std::int64_t startingDeadlineSeconds = 0;
  std::int32_t successfulJobHistoryLimit = 3;
  std::int32_t failedJobHistoryLimit = 1;
  std::int32_t activeJobs = 0;
  std::string lastScheduleTime;
  std::string lastSuccessfulTime;
  std::string age;
  std::string creationTimestamp;
  std::vector<std::string> images;
  StringMap selector;
  std::optional<std::int32_t> parallelism;
  std::optional<std::int32_t> completions;
  std::optional<std::int32_t> backoffLimit;
  std::optional<std::int64_t> activeDeadlineSeconds;
  std::optional<std::int32_t> ttlSecondsAfterFinished;
  StringMap labels;
  StringMap annotations;
};

// "Suspended", else "Active" while it lists an active job, else "Idle".
std::string resolveCronJobStatus(const bj::value& cron_job);

CronJobSummary convertCronJobToSummary(const bj::value& cron_job, kube::TimePoint now);

void tag_invoke(bj::value_from_tag, bj::value& out, const CronJobSummary& s);

}  // namespace lumavane::cluster::workloads
