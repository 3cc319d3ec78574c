/*
 * Turns the JSON of one cron job into the flat row shown in lists. The converter reads metadata,
 * spec and status by path, derives the status word, then goes through the job template for images,
 * selector and limits. It makes no request and keeps no state, so the row depends only on the
 * object and on `now`.
 */
#include "cluster/workloads/cronjob_summary.hpp"

#include <boost/json/object.hpp>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::workloads {

using summary::array_at;
using summary::bool_at;
using summary::int_at;
using summary::optional_int_at;
using summary::string_at;

namespace {

// A missing `status.active` counts as zero jobs.
std::size_t active_count(const bj::value& cron_job) {
  const auto* active = array_at(cron_job, {"status", "active"});
  return active ? active->size() : 0;
}

// Tests for presence first, so an absent value becomes nullopt while an explicit 0 is kept as 0.
std::optional<std::int32_t> optional_int32(const bj::value& v, std::initializer_list<std::string_view> path) {
  if (!optional_int_at(v, path)) return std::nullopt;
  return int32_at(v, path);
}

}  // namespace

std::string resolveCronJobStatus(const bj::value& cron_job) {
  // Suspension is tested first because it blocks new runs without stopping running ones: a
  // suspended cron job with two active jobs gives "Suspended" while `activeJobs` is 2.
  if (bool_at(cron_job, {"spec", "suspend"})) return "Suspended";
  if (active_count(cron_job) > 0) return "Active";
  return "Idle";
}

CronJobSummary convertCronJobToSummary(const bj::value& c, kube::TimePoint now) {
  CronJobSummary s;
  s.meta = rows::object_meta(c, now, rows::UnsetCreation::zero_time);
  s.status = resolveCronJobStatus(c);
  s.schedule = string_at(c, {"spec", "schedule"});
  s.timeZone = string_at(c, {"spec", "timeZone"});
  s.suspend = bool_at(c, {"spec", "suspend"});
  s.concurrencyPolicy = string_at(c, {"spec", "concurrencyPolicy"});
  if (s.concurrencyPolicy.empty()) s.concurrencyPolicy = "Allow";
  s.startingDeadlineSeconds = int_at(c, {"spec", "startingDeadlineSeconds"});
  // An explicit 0 passes through; 3, and the 1 below, apply only when the field is absent and
  // match the Kubernetes defaults.
  s.successfulJobHistoryLimit = optional_int32(c, {"spec", "successfulJobsHistoryLimit"}).value_or(3);
  s.failedJobHistoryLimit = optional_int32(c, {"spec", "failedJobsHistoryLimit"}).value_or(1);
  s.activeJobs = static_cast<std::int32_t>(active_count(c));
  s.lastScheduleTime = time_text_at(c, {"status", "lastScheduleTime"});
  s.lastSuccessfulTime = time_text_at(c, {"status", "lastSuccessfulTime"});
  // The pod spec lies two levels down: the job template's spec, then the pod template's spec.
  // Without it `images` stays empty.
  if (const auto* pod_spec = summary::field(c, {"spec", "jobTemplate", "spec", "template", "spec"})) {
    s.images = template_images(*pod_spec);
  }
  s.selector = string_map_at(c, {"spec", "jobTemplate", "spec", "selector", "matchLabels"});
  s.parallelism = optional_int32(c, {"spec", "jobTemplate", "spec", "parallelism"});
  s.completions = optional_int32(c, {"spec", "jobTemplate", "spec", "completions"});
  s.backoffLimit = optional_int32(c, {"spec", "jobTemplate", "spec", "backoffLimit"});
  s.activeDeadlineSeconds = optional_int_at(c, {"spec", "jobTemplate", "spec", "activeDeadlineSeconds"});
  s.ttlSecondsAfterFinished = optional_int32(c, {"spec", "jobTemplate", "spec", "ttlSecondsAfterFinished"});
  return s;
}

}  // namespace lumavane::cluster::workloads
