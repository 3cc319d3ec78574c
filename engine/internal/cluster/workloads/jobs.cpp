/*
 * Serves the job list and the YAML view of one job. Both calls first look up the client of the
 * named context, then wait for the API server, and return a failure of the request with a short
 * text on what was attempted. The list turns each job into a row as it is delivered and sorts once
 * at the end.
 */
#include "cluster/workloads/jobs.hpp"

#include <chrono>

#include "cluster/rows/list_items.hpp"
#include "cluster/rows/list_result.hpp"
#include "cluster/workloads/row_fields.hpp"
#include "cluster/workloads/workload_kinds.hpp"
#include "kube/protobuf/batch.pb.h"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::workloads {

namespace asio = boost::asio;

asio::awaitable<Result<ListJobsResult>> async_ListJobs(Manager& manager, CallContext ctx, std::string contextName,
                                                       std::string ns) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  ListJobsResult result;
  // Taken once before the request, so all rows measure age and duration from the same moment.
  const auto now = std::chrono::system_clock::now();
  // The callback writes into `result` by reference; that is sound because the coroutine's frame
  // keeps it alive across the wait.
  auto listed = co_await rows::async_list_built_in(
      *client->client, ctx, kJobKind.path().in(list_namespace(std::move(ns))), kube::pb::Job::default_instance(),
      [&](const bj::value& job) { result.items.push_back(convertJobToSummary(job, now)); });
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list jobs");
  // Runs only after a complete listing; an error above drops the rows gathered so far.
  sort_by_namespace_and_name(result.items);
  co_return result;
}

asio::awaitable<Result<PodYamlResult>> async_GetJobYaml(Manager& manager, CallContext ctx, std::string contextName,
                                                        std::string ns, std::string jobName) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  // The name is not moved into the path, because the error text below still needs it.
  auto job = co_await client->client->async_get(ctx, kJobKind.path().in(ns).named(jobName));
  if (!job) co_return Error::wrap(std::move(job).error(), "failed to get job " + jobName);
  // Kind and version are passed along so that the YAML can name them even if the object does not.
  co_return PodYamlResult{objectYaml(std::move(*job), "Job", "batch/v1")};
}

// Writes the bare array of rows, with no object around it.
void tag_invoke(bj::value_from_tag, bj::value& out, const ListJobsResult& r) { out = list_value(r.items); }

}  // namespace lumavane::cluster::workloads
