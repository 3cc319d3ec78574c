/*
 * Builds the name and the body of a job started by hand from a cron job. The caller supplies the
 * time and passes the finished name to the builder, which copies parts of the job template into a
 * new object. The cron job's JSON is only read, and sending the job to the cluster is left to the
 * caller.
 */
#include "cluster/workloads/cronjob_trigger.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::workloads {

namespace bj = boost::json;

namespace {

constexpr std::size_t kMaxJobName = 63;

// Values that are not strings are dropped, and a missing object gives an empty one.
bj::object string_members(const bj::value& v, std::initializer_list<std::string_view> path) {
  bj::object out;
  if (const auto* obj = summary::object_at(v, path)) {
    for (const auto& kv : *obj) {
      if (kv.value().is_string()) out[kv.key()] = kv.value();
    }
  }
  return out;
}

}  // namespace

std::string manualJobName(std::string_view cron_job_name, std::int64_t unix_seconds) {
  const std::string suffix = "-manual-" + std::to_string(unix_seconds);
  // With 1710000000 the suffix takes 18 bytes and leaves 45 for the name. The check keeps the
  // unsigned subtraction from wrapping.
  const std::size_t room = suffix.size() < kMaxJobName ? kMaxJobName - suffix.size() : 0;
  std::string base(cron_job_name.substr(0, room));
  while (!base.empty() && base.back() == '-') base.pop_back();
  if (base.empty()) base = "cronjob";
  return base + suffix;
}

bj::value buildJobFromCronJob(const bj::value& cron_job, const std::string& job_name) {
  bj::object metadata;
  metadata["name"] = job_name;
  metadata["namespace"] = summary::string_at(cron_job, {"metadata", "namespace"});
  metadata["labels"] = string_members(cron_job, {"spec", "jobTemplate", "metadata", "labels"});
  auto annotations = string_members(cron_job, {"spec", "jobTemplate", "metadata", "annotations"});
  // Set after the copy, so it replaces a value the template may carry under this key.
  annotations[kInstantiateAnnotation] = "manual";
  metadata["annotations"] = std::move(annotations);
  // The uid ties the job to this very cron job rather than to a later one of the same name;
  // Kubernetes garbage collection follows the reference when the owner is deleted.
  metadata["ownerReferences"] = bj::array{bj::object{
      {"apiVersion", "batch/v1"},
      {"kind", "CronJob"},
      {"name", summary::string_at(cron_job, {"metadata", "name"})},
      {"uid", summary::string_at(cron_job, {"metadata", "uid"})},
      {"controller", true},
      {"blockOwnerDeletion", true},
  }};

  bj::object job;
  job["apiVersion"] = "batch/v1";
  job["kind"] = "Job";
  job["metadata"] = std::move(metadata);
  const auto* spec = summary::object_at(cron_job, {"spec", "jobTemplate", "spec"});
  job["spec"] = spec ? bj::object(*spec) : bj::object();
  return job;
}

}  // namespace lumavane::cluster::workloads
