#pragma once
// Cron jobs: the list of a namespace, one cron job's YAML view, suspending
// and resuming its schedule, deletion, and a manual run.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/workloads/action_params.hpp"
#include "cluster/workloads/cronjob_summary.hpp"
#include "cluster/workloads/row_fields.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::workloads {

// Sorted by namespace, then name; written as [] when empty.
struct ListCronJobsResult {
  std::vector<CronJobSummary> items;
};

boost::asio::awaitable<Result<ListCronJobsResult>> async_ListCronJobs(Manager& manager, CallContext ctx,
                                                                      std::string contextName, std::string ns);
boost::asio::awaitable<Result<PodYamlResult>> async_GetCronJobYaml(Manager& manager, CallContext ctx,
                                                                   std::string contextName, std::string ns,
                                                                   std::string cronJobName);
// Writes spec.suspend (also when it already holds the flag) as a patch of
// that field alone, so a concurrent change of the object never fails it.
boost::asio::awaitable<Status> async_SetCronJobSuspend(Manager& manager, CallContext ctx, CronJobActionParams params,
                                                       bool suspend);
// Creates a job from the cron job's template; gives the created job's name.
boost::asio::awaitable<Result<std::string>> async_TriggerCronJob(Manager& manager, CallContext ctx,
                                                                 CronJobActionParams params);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListCronJobsResult& r);

}  // namespace lumavane::cluster::workloads
