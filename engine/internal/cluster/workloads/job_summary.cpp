/*
 * Builds the row of a batch job from its JSON, with the status rule borrowed from the overview
 * code. Small helpers work out the values that need more than one read: defaults for absent
 * numbers, the running time, and the cron job that owns the job. The current time is passed in, so
 * one value serves both the age and the duration.
 */
#include "cluster/workloads/job_summary.hpp"

#include <chrono>

#include <fmt/format.h>
#include <boost/json/object.hpp>

#include "cluster/summary/fields.hpp"
#include "cluster/summary/format.hpp"
#include "cluster/summary/overview_summaries.hpp"

namespace lumavane::cluster::workloads {

using summary::array_at;
using summary::bool_at;
using summary::int_at;
using summary::optional_int_at;
using summary::string_at;
using summary::time_at;

// One rule for the job list and the overview's workload health.
std::string resolveJobStatus(const bj::value& job) { return summary::jobStatus(job); }

namespace {

// Needed because int32_at returns a plain number, which cannot show that the field was absent.
std::int32_t int32_or(const bj::value& v, std::initializer_list<std::string_view> path, std::int32_t fallback) {
  return optional_int_at(v, path) ? int32_at(v, path) : fallback;
}

std::string duration_text(const bj::value& job, kube::TimePoint now) {
  auto start = time_at(job, {"status", "startTime"});
  if (!start) return {};
  // Without a completion time the duration runs up to `now` and grows with each listing.
  auto end = time_at(job, {"status", "completionTime"}).value_or(now);
  // Start comes from the cluster and `now` from the caller, so their clocks may differ; a start 2
  // seconds ahead gives a duration of zero, not a negative one.
  if (end < *start) end = *start;
  return summary::formatAge(std::chrono::duration_cast<std::chrono::nanoseconds>(end - *start).count());
}

std::string owner_cron_job(const bj::value& job) {
  if (const auto* owners = array_at(job, {"metadata", "ownerReferences"})) {
    for (const auto& o : *owners) {
      // An object may have several owners; the first cron job among them wins, and a job started
      // by hand gives "".
      if (string_at(o, {"kind"}) == "CronJob") return string_at(o, {"name"});
    }
  }
  return {};
}

}  // namespace

JobSummary convertJobToSummary(const bj::value& job, kube::TimePoint now) {
  JobSummary s;
  s.meta = rows::object_meta(job, now, rows::UnsetCreation::zero_time);
  s.status = resolveJobStatus(job);
  s.desiredCompletions = int32_or(job, {"spec", "completions"}, 1);
  s.active = int32_at(job, {"status", "active"});
  s.succeeded = int32_at(job, {"status", "succeeded"});
  s.failed = int32_at(job, {"status", "failed"});
  // Reads the two counts set above, so it must follow them: 2 succeeded of 5 gives "2/5".
  s.completions = fmt::format("{}/{}", s.succeeded, s.desiredCompletions);
  s.duration = duration_text(job, now);
  s.startTime = time_text_at(job, {"status", "startTime"});
  s.completionTime = time_text_at(job, {"status", "completionTime"});
  if (const auto* pod_spec = summary::field(job, {"spec", "template", "spec"})) s.images = template_images(*pod_spec);
  s.selector = string_map_at(job, {"spec", "selector", "matchLabels"});
  // Kubernetes labels a job's pods with job-name, so the pods can still be found when the object
  // shows no selector.
  if (s.selector.empty()) s.selector.emplace("job-name", s.meta.name);
  s.ownerCronJob = owner_cron_job(job);
  s.parallelism = int32_or(job, {"spec", "parallelism"}, 1);
  // 6 is the Kubernetes default number of retries.
  s.backoffLimit = int32_or(job, {"spec", "backoffLimit"}, 6);
  s.activeDeadlineSeconds = int_at(job, {"spec", "activeDeadlineSeconds"});
  s.ttlSecondsAfterFinished = int32_at(job, {"spec", "ttlSecondsAfterFinished"});
  s.suspend = bool_at(job, {"spec", "suspend"});
  s.completionMode = string_at(job, {"spec", "completionMode"});
  if (s.completionMode.empty()) s.completionMode = "NonIndexed";
  s.conditions = conditions_of(job, {.probe = true, .update = false});
  return s;
}

}  // namespace lumavane::cluster::workloads
