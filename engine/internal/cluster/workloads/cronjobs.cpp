/*
 * Lists cron jobs, shows one as YAML, suspends or resumes it, and starts a job from it by hand.
 * Each call first gets the client for the named context and returns its error before any request
 * is sent; later errors are wrapped with the operation that failed. The two calls that change the
 * cluster drop the context's cached overviews, and only after the change has succeeded. Triggering
 * takes two requests: a read of the cron job and a create of the job built from it.
 */
#include "cluster/workloads/cronjobs.hpp"

#include <chrono>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "cluster/rows/list_items.hpp"
#include "cluster/rows/list_result.hpp"
#include "cluster/summary/fields.hpp"
#include "cluster/workloads/cronjob_trigger.hpp"
#include "cluster/workloads/row_fields.hpp"
#include "cluster/workloads/workload_kinds.hpp"
#include "kube/protobuf/batch.pb.h"
#include "kube/rest/request_options.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::workloads {

namespace asio = boost::asio;

asio::awaitable<Result<ListCronJobsResult>> async_ListCronJobs(Manager& manager, CallContext ctx,
                                                               std::string contextName, std::string ns) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  ListCronJobsResult result;
  // One instant for the whole list, so ages in different rows can be compared.
  const auto now = std::chrono::system_clock::now();
  auto listed = co_await rows::async_list_built_in(
      *client->client, ctx, kCronJobKind.path().in(list_namespace(std::move(ns))),
      kube::pb::CronJob::default_instance(),
      [&](const bj::value& c) { result.items.push_back(convertCronJobToSummary(c, now)); });
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list cronjobs");
  sort_by_namespace_and_name(result.items);
  co_return result;
}

asio::awaitable<Result<PodYamlResult>> async_GetCronJobYaml(Manager& manager, CallContext ctx, std::string contextName,
                                                            std::string ns, std::string cronJobName) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  auto c = co_await client->client->async_get(ctx, kCronJobKind.path().in(ns).named(cronJobName));
  if (!c) co_return Error::wrap(std::move(c).error(), "failed to get cronjob " + cronJobName);
  // Kind and API version are passed as constants rather than read from the object.
  co_return PodYamlResult{objectYaml(std::move(*c), "CronJob", "batch/v1")};
}

asio::awaitable<Status> async_SetCronJobSuspend(Manager& manager, CallContext ctx, CronJobActionParams params,
                                                bool suspend) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  // A patch of spec.suspend alone: the controller's status writes in between
  // cannot turn it into a conflict.
  bj::object spec;
  // With `suspend` true the body becomes {"spec":{"suspend":true}}; a JSON merge patch leaves the
  // fields it does not name as they are.
  spec["suspend"] = suspend;
  bj::object patch;
  patch["spec"] = std::move(spec);
  auto body = bj::serialize(patch);
  const auto path = kCronJobKind.path().in(params.ns).named(params.name);
  const kube::WriteOptions options;
  auto patched = co_await client->client->async_patch(ctx, path, kube::PatchType::json_merge, std::move(body), options);
  if (!patched) {
    co_return Error::wrap(std::move(patched).error(), "failed to update cronjob suspend state " + params.name);
  }
  manager.InvalidateOverviewCache(params.contextName);
  co_return Status{};
}

// Does not look at `spec.suspend`, so a suspended cron job can be triggered too. Yields the name
// of the created job.
asio::awaitable<Result<std::string>> async_TriggerCronJob(Manager& manager, CallContext ctx,
                                                          CronJobActionParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto c = co_await client->client->async_get(ctx, kCronJobKind.path().in(params.ns).named(params.name));
  if (!c) co_return Error::wrap(std::move(c).error(), "failed to get cronjob " + params.name);
  const auto now = std::chrono::system_clock::now();
  // Whole seconds go into the name, so two triggers of one cron job within the same second ask for
  // the same name, and the API server refuses the second while the first job exists.
  const auto unix_seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  auto job = buildJobFromCronJob(*c, manualJobName(params.name, unix_seconds));
  // The path takes the namespace from `params` and the body takes it from the object just read;
  // they agree because the object was read from that namespace.
  auto created = co_await client->client->async_create(ctx, kJobKind.path().in(params.ns), std::move(job));
  if (!created) co_return Error::wrap(std::move(created).error(), "failed to trigger cronjob " + params.name);
  manager.InvalidateOverviewCache(params.contextName);
  // Read from the server's reply rather than from the name built above.
  co_return summary::string_at(*created, {"metadata", "name"});
}

void tag_invoke(bj::value_from_tag, bj::value& out, const ListCronJobsResult& r) { out = list_value(r.items); }

}  // namespace lumavane::cluster::workloads
