#include "workload_handlers.hpp"

#include <chrono>
#include <string>
#include <string_view>

#include "builtin_method.hpp"
#include "cluster/workloads/controller_lists.hpp"
#include "cluster/workloads/controller_yaml.hpp"
#include "cluster/workloads/cronjobs.hpp"
#include "cluster/workloads/jobs.hpp"
#include "cluster/workloads/pods.hpp"
#include "json/decode.hpp"
#include "json/write.hpp"

namespace lumavane::engine {

namespace asio = boost::asio;
namespace wl = cluster::workloads;
using namespace std::chrono_literals;
using ipc::HandlerReply;

namespace {

// {contextName, namespace, <Key>}: the YAML views and pod events name their
// object under a key of its kind.
template <const char* Key>
struct ObjectParams {
  std::string contextName;
  std::string ns;
  std::string name;
  template <class V>
  static void members(V& v, ObjectParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v(Key, p.name);
  }
  template <class C>
  static void checks(C& c, const ObjectParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name(Key, p.name);
  }
};

inline constexpr char kPodName[] = "podName";
inline constexpr char kJobName[] = "jobName";
inline constexpr char kCronJobName[] = "cronJobName";
inline constexpr char kDeploymentName[] = "deploymentName";
inline constexpr char kReplicaSetName[] = "replicaSetName";
inline constexpr char kStatefulSetName[] = "statefulSetName";
inline constexpr char kDaemonSetName[] = "daemonSetName";

template <class R>
using ByNamespace = asio::awaitable<Result<R>> (*)(cluster::Manager&, CallContext, std::string, std::string);
template <class R>
using ByObject = asio::awaitable<Result<R>> (*)(cluster::Manager&, CallContext, std::string, std::string, std::string);

// Lists decode leniently: params that do not fit list every namespace of
// the current context.
template <class R>
asio::awaitable<HandlerReply> list_method(cluster::Manager& manager, std::string params, ByNamespace<R> work,
                                          std::string_view failure_text, std::chrono::seconds deadline) {
  NamespaceListParams p;
  if (auto refused = read_params(manager, params, Decode::lenient, failure_text, p)) co_return std::move(*refused);
  auto r = co_await work(manager, work_deadline(deadline), std::move(p.contextName), std::move(p.ns));
  if (!r) co_return failure(std::string(ipc::codes::connection_failed), failure_text, r.error());
  // The pod list hands over its rows' text without a copy.
  if constexpr (requires { std::move(*r).take_text(); }) {
    co_return HandlerReply::with_text(ipc::JsonText{std::move(*r).take_text()});
  } else {
    co_return HandlerReply::with_result(json::to_value(*r));
  }
}

template <const char* Key, class R>
asio::awaitable<HandlerReply> object_method(cluster::Manager& manager, std::string params, ByObject<R> work,
                                            std::string_view failure_text) {
  ObjectParams<Key> p;
  if (auto refused = read_params(manager, params, Decode::strict, failure_text, p)) co_return std::move(*refused);
  auto r = co_await work(manager, work_deadline(5s), std::move(p.contextName), std::move(p.ns), std::move(p.name));
  if (!r) co_return failure(ipc::codes::internal_error, failure_text, r.error());
  co_return HandlerReply::with_result(json::to_value(*r));
}

asio::awaitable<HandlerReply> podLogs(cluster::Manager& manager, std::string params) {
  wl::PodLogsParams p;
  if (auto refused = read_params(manager, params, Decode::strict, "Failed to get pod logs", p)) {
    co_return std::move(*refused);
  }
  auto r = co_await wl::async_GetPodLogs(manager, work_deadline(10s), std::move(p));
  if (!r) co_return failure(std::string(ipc::codes::connection_failed), "Failed to get pod logs", r.error());
  co_return HandlerReply::with_result(json::to_value(*r));
}

template <class R>
void register_list(ipc::Server& server, cluster::Manager& manager, const char* method, ByNamespace<R> work,
                   std::string_view failure_text, std::chrono::seconds deadline = 16s) {
  server.Register(method, [&manager, work, failure_text, deadline](std::string params) {
    return list_method<R>(manager, std::move(params), work, failure_text, deadline);
  });
}

// A cluster of 150,000 pods answers in 30 pages of 16 MB, 10 to 20 s in
// all; the other kinds stay far smaller.
constexpr std::chrono::seconds kPodListDeadline = 60s;

template <const char* Key, class R>
void register_object(ipc::Server& server, cluster::Manager& manager, const char* method, ByObject<R> work,
                     std::string_view failure_text) {
  server.Register(method, [&manager, work, failure_text](std::string params) {
    return object_method<Key, R>(manager, std::move(params), work, failure_text);
  });
}

}  // namespace

void registerWorkloadHandlers(ipc::Server& server, cluster::Manager& manager) {
  register_list(server, manager, "pods.list", wl::async_ListPods, "Failed to list pods", kPodListDeadline);
  register_list(server, manager, "deployments.list", wl::async_ListDeployments, "Failed to list deployments");
  register_list(server, manager, "replicasets.list", wl::async_ListReplicaSets, "Failed to list replicasets");
  register_list(server, manager, "statefulsets.list", wl::async_ListStatefulSets, "Failed to list statefulsets");
  register_list(server, manager, "daemonsets.list", wl::async_ListDaemonSets, "Failed to list daemonsets");
  register_list(server, manager, "jobs.list", wl::async_ListJobs, "Failed to list jobs");
  register_list(server, manager, "cronjobs.list", wl::async_ListCronJobs, "Failed to list cronjobs");
  server.Register("pods.logs", [&manager](std::string params) { return podLogs(manager, std::move(params)); });
  register_object<kDeploymentName>(server, manager, "deployments.yaml", wl::async_GetDeploymentYaml,
                                   "Failed to get deployment YAML");
  register_object<kReplicaSetName>(server, manager, "replicasets.yaml", wl::async_GetReplicaSetYaml,
                                   "Failed to get replicaset YAML");
  register_object<kStatefulSetName>(server, manager, "statefulsets.yaml", wl::async_GetStatefulSetYaml,
                                    "Failed to get statefulset YAML");
  register_object<kDaemonSetName>(server, manager, "daemonsets.yaml", wl::async_GetDaemonSetYaml,
                                  "Failed to get daemonset YAML");
  register_object<kJobName>(server, manager, "jobs.yaml", wl::async_GetJobYaml, "Failed to get job YAML");
  register_object<kCronJobName>(server, manager, "cronjobs.yaml", wl::async_GetCronJobYaml,
                                "Failed to get cronjob YAML");
  register_object<kPodName>(server, manager, "pods.yaml", wl::async_GetPodYaml, "Failed to get pod YAML");
  register_object<kPodName>(server, manager, "pods.events", wl::async_GetPodEvents, "Failed to get pod events");
}

}  // namespace lumavane::engine
