#pragma once
// The job that a manual trigger of a cron job creates, and its name.

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace lumavane::cluster::workloads {

inline constexpr std::string_view kInstantiateAnnotation = "cronjob.kubernetes.io/instantiate";

// "<base>-manual-<unixSeconds>" within the 63 bytes of a job name: the cron
// job's name cut to fit, without trailing "-", or "cronjob" when that leaves
// nothing.
std::string manualJobName(std::string_view cron_job_name, std::int64_t unix_seconds);

// A job named `job_name` in the cron job's namespace with the job template's
// labels, annotations (plus the manual-instantiation mark) and spec, owned
// by the cron job as its controller. Nothing else of the template is kept.
boost::json::value buildJobFromCronJob(const boost::json::value& cron_job, const std::string& job_name);

}  // namespace lumavane::cluster::workloads
