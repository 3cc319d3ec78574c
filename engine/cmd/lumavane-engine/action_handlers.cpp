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
#include "cluster/workloads/controller_actions.hpp"
#include "cluster/workloads/cronjobs.hpp"
#include "cluster/workloads/jobs.hpp"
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

constexpr auto kActionDeadline = 10s;

template <class P>
using Action = asio::awaitable<Status> (*)(cluster::Manager&, CallContext, P);

// Strict params, then the name check, and only then the context: a bad
// request never reaches a cluster.
template <class P>
Result<P> decode_action(std::string_view params) {
  auto p = json::decode_strict<P>(params);
  if (!p) return std::move(p).error();
  if constexpr (std::is_same_v<P, wl::ScalableActionParams>) {
    if (auto range = wl::replicasOutOfRange(*p)) return Error(*range);
  }
  return p;
}

bj::object done(const std::string& name) { return bj::object{{"success", true}, {"name", name}}; }

template <class P>
asio::awaitable<HandlerReply> plain_action(cluster::Manager& manager, std::string params, Action<P> work,
                                           std::string_view failure_text) {
  auto p = decode_action<P>(params);
  if (!p) co_return invalid_params(p.error());
  if (p->name.empty()) co_return invalid_params("name is required");
  p->contextName = context_or_current(manager, std::move(p->contextName));
  const auto name = p->name;
  if (auto s = co_await work(manager, work_deadline(kActionDeadline), std::move(*p)); !s) {
    co_return failure(ipc::codes::internal_error, failure_text, s.error());
  }
  co_return HandlerReply::with_result(done(name));
}

asio::awaitable<HandlerReply> scale_action(cluster::Manager& manager, std::string params,
                                           Action<wl::ScalableActionParams> work, std::string_view failure_text) {
  auto p = decode_action<wl::ScalableActionParams>(params);
  if (!p) co_return invalid_params(p.error());
  if (p->name.empty() || !p->replicas || *p->replicas < 0) {
    co_return invalid_params("name and non-negative replicas are required");
  }
  p->contextName = context_or_current(manager, std::move(p->contextName));
  const auto name = p->name;
  const auto replicas = *p->replicas;
  if (auto s = co_await work(manager, work_deadline(kActionDeadline), std::move(*p)); !s) {
    co_return failure(ipc::codes::internal_error, failure_text, s.error());
  }
  auto result = done(name);
  result["replicas"] = replicas;
  co_return HandlerReply::with_result(std::move(result));
}

asio::awaitable<HandlerReply> cron_job_suspend(cluster::Manager& manager, std::string params, bool suspend) {
  auto p = decode_action<wl::CronJobActionParams>(params);
  if (!p) co_return invalid_params(p.error());
  if (p->name.empty()) co_return invalid_params("name is required");
  p->contextName = context_or_current(manager, std::move(p->contextName));
  const auto name = p->name;
  if (auto s = co_await wl::async_SetCronJobSuspend(manager, work_deadline(kActionDeadline), std::move(*p), suspend);
      !s) {
    co_return failure(ipc::codes::internal_error, suspend ? "Failed to suspend cronjob" : "Failed to resume cronjob",
                      s.error());
  }
  auto result = done(name);
  result["suspend"] = suspend;
  co_return HandlerReply::with_result(std::move(result));
}

asio::awaitable<HandlerReply> cron_job_trigger(cluster::Manager& manager, std::string params) {
  auto p = decode_action<wl::CronJobActionParams>(params);
  if (!p) co_return invalid_params(p.error());
  if (p->name.empty()) co_return invalid_params("name is required");
  p->contextName = context_or_current(manager, std::move(p->contextName));
  const auto name = p->name;
  auto job = co_await wl::async_TriggerCronJob(manager, work_deadline(kActionDeadline), std::move(*p));
  if (!job) co_return failure(ipc::codes::internal_error, "Failed to trigger cronjob", job.error());
  auto result = done(name);
  result["jobName"] = *job;
  co_return HandlerReply::with_result(std::move(result));
}

// The pod methods name their pod by namespace and podName; both must be
// there before anything reaches a cluster.
constexpr std::string_view kPodNamesRequired = "namespace and podName are required";

template <class P>
bool names_pod(const P& p) {
  return !p.ns.empty() && !p.podName.empty();
}

asio::awaitable<HandlerReply> delete_pod(cluster::Manager& manager, std::string params) {
  auto p = json::decode_strict<pa::DeletePodParams>(params);
  if (!p) co_return invalid_params(p.error());
  if (!names_pod(*p)) co_return invalid_params(std::string(kPodNamesRequired));
  if (p->gracePeriodSeconds && *p->gracePeriodSeconds < 0) {
    co_return invalid_params("gracePeriodSeconds must be zero or greater");
  }
  p->contextName = context_or_current(manager, std::move(p->contextName));
  const auto name = p->podName;
  if (auto s = co_await pa::async_DeletePod(manager, work_deadline(10s), std::move(*p)); !s) {
    co_return failure(ipc::codes::internal_error, "Failed to delete pod", s.error());
  }
  co_return HandlerReply::with_result(bj::object{{"success", true}, {"podName", name}});
}

asio::awaitable<HandlerReply> restart_pod(cluster::Manager& manager, std::string params) {
  auto p = json::decode_strict<pa::RestartPodParams>(params);
  if (!p) co_return invalid_params(p.error());
  if (!names_pod(*p)) co_return invalid_params(std::string(kPodNamesRequired));
  p->contextName = context_or_current(manager, std::move(p->contextName));
  const auto name = p->podName;
  if (auto s = co_await pa::async_RestartPod(manager, work_deadline(10s), std::move(*p)); !s) {
    co_return failure(ipc::codes::internal_error, "Failed to restart pod", s.error());
  }
  co_return HandlerReply::with_result(bj::object{{"success", true}, {"restarted", name}});
}

asio::awaitable<HandlerReply> exec_pod(cluster::Manager& manager, std::string params) {
  auto p = json::decode_strict<pa::ExecPodParams>(params);
  if (!p) co_return invalid_params(p.error());
  if (!names_pod(*p)) co_return invalid_params(std::string(kPodNamesRequired));
  p->contextName = context_or_current(manager, std::move(p->contextName));
  auto r = co_await pa::async_ExecPod(manager, work_deadline(15s), std::move(*p));
  if (!r) co_return failure(ipc::codes::internal_error, "Command execution failed", r.error());
  co_return HandlerReply::with_result(json::to_value(*r));
}

asio::awaitable<HandlerReply> launch_debug_container(cluster::Manager& manager, std::string params) {
  auto p = json::decode_strict<pa::LaunchDebugContainerParams>(params);
  if (!p) co_return invalid_params(p.error());
  if (!names_pod(*p)) co_return invalid_params(std::string(kPodNamesRequired));
  p->contextName = context_or_current(manager, std::move(p->contextName));
  auto r = co_await pa::async_LaunchDebugContainer(manager, work_deadline(20s), std::move(*p));
  if (!r) co_return failure(ipc::codes::internal_error, "Failed to launch debug container", r.error());
  co_return HandlerReply::with_result(json::to_value(*r));
}

template <class P>
void register_plain(ipc::Server& server, cluster::Manager& manager, const char* method, Action<P> work,
                    std::string_view failure_text) {
  server.Register(method, [&manager, work, failure_text](std::string params) {
    return plain_action<P>(manager, std::move(params), work, failure_text);
  });
}

void register_scale(ipc::Server& server, cluster::Manager& manager, const char* method,
                    Action<wl::ScalableActionParams> work, std::string_view failure_text) {
  server.Register(method, [&manager, work, failure_text](std::string params) {
    return scale_action(manager, std::move(params), work, failure_text);
  });
}

}  // namespace

void registerActionHandlers(ipc::Server& server, cluster::Manager& manager) {
  server.Register("pods.delete", [&manager](std::string params) { return delete_pod(manager, std::move(params)); });
  server.Register("pods.restart", [&manager](std::string params) { return restart_pod(manager, std::move(params)); });
  server.Register("pods.exec", [&manager](std::string params) { return exec_pod(manager, std::move(params)); });
  server.Register("pods.launchDebugContainer",
                  [&manager](std::string params) { return launch_debug_container(manager, std::move(params)); });
  register_plain(server, manager, "deployments.restart", wl::async_RestartDeployment, "Failed to restart deployment");
  register_scale(server, manager, "deployments.scale", wl::async_ScaleDeployment, "Failed to scale deployment");
  register_plain(server, manager, "deployments.delete", wl::async_DeleteDeployment, "Failed to delete deployment");
  register_scale(server, manager, "replicasets.scale", wl::async_ScaleReplicaSet, "Failed to scale replicaset");
  register_plain(server, manager, "replicasets.delete", wl::async_DeleteReplicaSet, "Failed to delete replicaset");
  register_plain(server, manager, "statefulsets.restart", wl::async_RestartStatefulSet,
                 "Failed to restart statefulset");
  register_scale(server, manager, "statefulsets.scale", wl::async_ScaleStatefulSet, "Failed to scale statefulset");
  register_plain(server, manager, "statefulsets.delete", wl::async_DeleteStatefulSet, "Failed to delete statefulset");
  register_plain(server, manager, "daemonsets.restart", wl::async_RestartDaemonSet, "Failed to restart daemonset");
  register_plain(server, manager, "daemonsets.delete", wl::async_DeleteDaemonSet, "Failed to delete daemonset");
  register_plain(server, manager, "jobs.delete", wl::async_DeleteJob, "Failed to delete job");
  server.Register("cronjobs.suspend",
                  [&manager](std::string params) { return cron_job_suspend(manager, std::move(params), true); });
  server.Register("cronjobs.resume",
                  [&manager](std::string params) { return cron_job_suspend(manager, std::move(params), false); });
  register_plain(server, manager, "cronjobs.delete", wl::async_DeleteCronJob, "Failed to delete cronjob");
  server.Register("cronjobs.trigger",
                  [&manager](std::string params) { return cron_job_trigger(manager, std::move(params)); });
}

}  // namespace lumavane::engine
