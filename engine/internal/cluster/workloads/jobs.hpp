#pragma once
// Batch jobs: the list of a namespace, one job's YAML view and deletion.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/workloads/action_params.hpp"
#include "cluster/workloads/job_summary.hpp"
#include "cluster/workloads/row_fields.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::workloads {

// Sorted by namespace, then name; written as [] when empty.
struct ListJobsResult {
  std::vector<JobSummary> items;
};

boost::asio::awaitable<Result<ListJobsResult>> async_ListJobs(Manager& manager, CallContext ctx,
                                                              std::string contextName, std::string ns);
boost::asio::awaitable<Result<PodYamlResult>> async_GetJobYaml(Manager& manager, CallContext ctx,
                                                               std::string contextName, std::string ns,
                                                               std::string jobName);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListJobsResult& r);

}  // namespace lumavane::cluster::workloads
