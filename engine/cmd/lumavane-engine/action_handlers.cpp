/*
 * Registers the methods that act on pods, workload controllers, jobs and cron jobs. Each handler
 * takes the same path: read_params decodes the params and settles the context, the cluster call
 * runs under a fresh deadline, and its result or error becomes the reply. The pod methods are
 * registered by name; the others are derived from the workload-kind table, so a kind or verb added
 * there becomes a method here. The params are moved into the cluster call, so whatever the reply
 * repeats has to be copied out first.
 */
#include "action_handlers.hpp"

#include <chrono>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "builtin_method.hpp"
#include "cluster/pod_actions/debug_container.hpp"
#include "cluster/pod_actions/pod_exec.hpp"
#include "cluster/pod_actions/pod_lifecycle.hpp"
#include "cluster/workloads/action_params.hpp"
#include "cluster/workloads/cronjobs.hpp"
#include "cluster/workloads/workload_actions.hpp"
#include "cluster/workloads/workload_kinds.hpp"
#include "json/decode.hpp"
#include "json/write.hpp"

namespace lumavane::engine {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace wl = cluster::workloads;
namespace pa = pod_actions;
using namespace std::chrono_literals;
using ipc::HandlerReply;

namespace {

// Shared by the workload and cron job actions; the pod methods state their own limits, from 10 to
// 20 seconds.
constexpr auto kActionDeadline = 10s;

// The common start of a reply, returned by value so that callers can add their own member:
// replicas, suspend or jobName.
bj::object done(const std::string& name) { return bj::object{{"success", true}, {"name", name}}; }

// Restart, scale or delete of a kind of the table. The kind's own params
// record is decoded, so a kind without replicas ignores such a member.
asio::awaitable<HandlerReply> workload_action(cluster::Manager& manager, std::string params,
                                              const wl::WorkloadKind& kind, wl::Verb verb, std::string failure_text) {
  // One record serves both branches, so the code after them need not know which kind was decoded.
  wl::ScalableActionParams p;
  if (kind.scalable) {
    if (auto refused = read_params(manager, params, Decode::strict, failure_text, p)) co_return std::move(*refused);
  } else {
    wl::WorkloadActionParams plain;
    if (auto refused = read_params(manager, params, Decode::strict, failure_text, plain)) {
      co_return std::move(*refused);
    }
    // Filled by position, so the order must match the record's fields. The empty count means that
    // a scale of a kind without replicas is refused below.
    p = {std::move(plain.contextName), std::move(plain.ns), std::move(plain.name), std::nullopt};
  }
  // Zero is a valid count and scales the workload down to nothing; a missing count or -1 is
  // refused before the cluster is called. Other verbs skip the test, so a restart needs no count.
  // The reply's `*replicas` relies on this check.
  if (verb == wl::Verb::scale && (!p.replicas || *p.replicas < 0)) {
    co_return invalid_params("replicas is required: a count of zero or more");
  }
  const auto name = p.name;
  const auto replicas = p.replicas;
  if (auto s = co_await wl::async_WorkloadAction(manager, work_deadline(kActionDeadline), kind, verb, std::move(p));
      !s) {
    co_return failure(ipc::codes::internal_error, failure_text, s.error());
  }
  auto result = done(name);
  // Repeats the count that was asked for, not one read back from the cluster: scaling "web" to 3
  // answers success, name "web" and replicas 3.
  if (verb == wl::Verb::scale) result["replicas"] = *replicas;
  co_return HandlerReply::with_result(std::move(result));
}

// Serves both cronjobs.suspend and cronjobs.resume; the flag picks the failure text, is the value
// to set, and is repeated in the reply.
asio::awaitable<HandlerReply> cron_job_suspend(cluster::Manager& manager, std::string params, bool suspend) {
  const char* failure_text = suspend ? "Failed to suspend cronjob" : "Failed to resume cronjob";
  wl::CronJobActionParams p;
  if (auto refused = read_params(manager, params, Decode::strict, failure_text, p)) co_return std::move(*refused);
  const auto name = p.name;
  if (auto s = co_await wl::async_SetCronJobSuspend(manager, work_deadline(kActionDeadline), std::move(p), suspend);
      !s) {
    co_return failure(ipc::codes::internal_error, failure_text, s.error());
  }
  auto result = done(name);
  result["suspend"] = suspend;
  co_return HandlerReply::with_result(std::move(result));
}

asio::awaitable<HandlerReply> cron_job_trigger(cluster::Manager& manager, std::string params) {
  wl::CronJobActionParams p;
  if (auto refused = read_params(manager, params, Decode::strict, "Failed to trigger cronjob", p)) {
    co_return std::move(*refused);
  }
  const auto name = p.name;
  auto job = co_await wl::async_TriggerCronJob(manager, work_deadline(kActionDeadline), std::move(p));
  if (!job) co_return failure(ipc::codes::internal_error, "Failed to trigger cronjob", job.error());
  auto result = done(name);
  // The reply carries two names: `name` is the cron job that was asked for, `jobName` is what the
  // trigger call returned.
  result["jobName"] = *job;
  co_return HandlerReply::with_result(std::move(result));
}

asio::awaitable<HandlerReply> delete_pod(cluster::Manager& manager, std::string params) {
  pa::DeletePodParams p;
  if (auto refused = read_params(manager, params, Decode::strict, "Failed to delete pod", p))
    co_return std::move(*refused);
  const auto name = p.podName;
  if (auto s = co_await pa::async_DeletePod(manager, work_deadline(10s), std::move(p)); !s) {
    co_return failure(ipc::codes::internal_error, "Failed to delete pod", s.error());
  }
  // The pod replies name the pod under their own member, `podName` here and `restarted` in
  // restart_pod, so done() does not fit them.
  co_return HandlerReply::with_result(bj::object{{"success", true}, {"podName", name}});
}

asio::awaitable<HandlerReply> restart_pod(cluster::Manager& manager, std::string params) {
  pa::RestartPodParams p;
  if (auto refused = read_params(manager, params, Decode::strict, "Failed to restart pod", p))
    co_return std::move(*refused);
  const auto name = p.podName;
  if (auto s = co_await pa::async_RestartPod(manager, work_deadline(10s), std::move(p)); !s) {
    co_return failure(ipc::codes::internal_error, "Failed to restart pod", s.error());
  }
  co_return HandlerReply::with_result(bj::object{{"success", true}, {"restarted", name}});
}

asio::awaitable<HandlerReply> exec_pod(cluster::Manager& manager, std::string params) {
  pa::ExecPodParams p;
  if (auto refused = read_params(manager, params, Decode::strict, "Command execution failed", p))
    co_return std::move(*refused);
  auto r = co_await pa::async_ExecPod(manager, work_deadline(15s), std::move(p));
  if (!r) co_return failure(ipc::codes::internal_error, "Command execution failed", r.error());
  // Nothing of the request is repeated here, so no name is saved before the params are moved away.
  co_return HandlerReply::with_result(json::to_value(*r));
}

asio::awaitable<HandlerReply> launch_debug_container(cluster::Manager& manager, std::string params) {
  pa::LaunchDebugContainerParams p;
  if (auto refused = read_params(manager, params, Decode::strict, "Failed to launch debug container", p))
    co_return std::move(*refused);
  auto r = co_await pa::async_LaunchDebugContainer(manager, work_deadline(20s), std::move(p));
  if (!r) co_return failure(ipc::codes::internal_error, "Failed to launch debug container", r.error());
  co_return HandlerReply::with_result(json::to_value(*r));
}

// "<kind>.<verb>" for every verb of every kind of the table, in the table's order.
void register_workload_actions(ipc::Server& server, cluster::Manager& manager) {
  for (const auto* kind : wl::kWorkloadKinds) {
    for (const auto verb : kind->taken_verbs()) {
      // The method takes the plural resource name and the failure text takes the kind's word:
      // "deployments" and "scale" give "deployments.scale".
      const std::string method = std::string(kind->resource) + "." + std::string(wl::verb_word(verb));
      std::string failure_text = "Failed to " + std::string(wl::verb_word(verb)) + " " + std::string(kind->word);
      // Suspend, resume and trigger go to the cron job coroutines without a look at the kind, so
      // the table may give these verbs to cron jobs only.
      switch (verb) {
        case wl::Verb::suspend:
        case wl::Verb::resume:
          // The flag is worked out at registration: true for cronjobs.suspend, false for
          // cronjobs.resume.
          server.Register(method, [&manager, suspend = verb == wl::Verb::suspend](std::string params) {
            return cron_job_suspend(manager, std::move(params), suspend);
          });
          break;
        case wl::Verb::trigger:
          server.Register(method,
                          [&manager](std::string params) { return cron_job_trigger(manager, std::move(params)); });
          break;
        // Restart, scale and delete land here, the delete of cron jobs included, and so would a
        // verb newly added to the enum.
        default:
          // `kind` is a pointer from the table, and the coroutine holds a reference to what it
          // points at across its co_await, so table entries must outlive the server's loop. The
          // failure text is copied for each call.
          server.Register(method, [&manager, kind, verb, failure_text](std::string params) {
            return workload_action(manager, std::move(params), *kind, verb, failure_text);
          });
      }
    }
  }
}

}  // namespace

// The lambdas are not coroutines themselves: each one starts a coroutine whose frame owns the
// params and refers to the manager, so a running call does not depend on the lambda's captures.
void registerActionHandlers(ipc::Server& server, cluster::Manager& manager) {
  server.Register("pods.delete", [&manager](std::string params) { return delete_pod(manager, std::move(params)); });
  server.Register("pods.restart", [&manager](std::string params) { return restart_pod(manager, std::move(params)); });
  server.Register("pods.exec", [&manager](std::string params) { return exec_pod(manager, std::move(params)); });
  server.Register("pods.launchDebugContainer",
                  [&manager](std::string params) { return launch_debug_container(manager, std::move(params)); });
  register_workload_actions(server, manager);
}

}  // namespace lumavane::engine
