#include "cluster/workloads/controller_actions.hpp"

#include <chrono>

#include <boost/json/object.hpp>

#include "cluster/workloads/apps_kinds.hpp"
#include "cluster/workloads/restart_annotation.hpp"

namespace lumavane::cluster::workloads {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

std::string text_of(std::string_view s) { return std::string(s); }

asio::awaitable<Result<PodYamlResult>> async_yaml(Manager& manager, CallContext ctx, std::string contextName,
                                                  std::string ns, std::string name, AppsKind kind) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  auto obj = co_await client->client->async_get(ctx, apps_path(kind).in(ns).named(name));
  if (!obj) co_return Error::wrap(std::move(obj).error(), "failed to get " + text_of(kind.word) + " " + name);
  co_return PodYamlResult{objectYaml(std::move(*obj), kind.kind, "apps/v1")};
}

// Reads the object, lets `change` edit it in memory, and writes it back
// whole with the resourceVersion that was read.
template <class Change>
asio::awaitable<Status> async_read_modify_update(Manager& manager, CallContext ctx, std::string contextName,
                                                 std::string ns, std::string name, AppsKind kind, std::string verb,
                                                 Change change) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  const auto path = apps_path(kind).in(ns).named(name);
  auto obj = co_await client->client->async_get(ctx, path);
  if (!obj) co_return Error::wrap(std::move(obj).error(), "failed to get " + text_of(kind.word) + " " + name);
  const std::string what = "failed to " + verb + " " + text_of(kind.word) + " " + name;
  if (auto changed = change(*obj); !changed) co_return Error::wrap(std::move(changed).error(), what);
  auto updated = co_await client->client->async_update(ctx, path, std::move(*obj));
  if (!updated) co_return Error::wrap(std::move(updated).error(), what);
  manager.InvalidateOverviewCache(contextName);
  co_return Status{};
}

asio::awaitable<Status> async_restart(Manager& manager, CallContext ctx, std::string contextName, std::string ns,
                                      std::string name, AppsKind kind) {
  return async_read_modify_update(manager, std::move(ctx), std::move(contextName), std::move(ns), std::move(name), kind,
                                  "restart",
                                  [](bj::value& obj) { return stampRestart(obj, std::chrono::system_clock::now()); });
}

Status set_replicas(bj::value& obj, std::int64_t replicas) {
  auto* o = obj.if_object();
  if (!o) return Error("the object is not a JSON object");
  auto& spec = (*o)["spec"];
  if (!spec.is_object()) spec = bj::object();
  spec.get_object()["replicas"] = replicas;
  return {};
}

asio::awaitable<Status> async_scale(Manager& manager, CallContext ctx, ScalableActionParams params, AppsKind kind) {
  if (!params.replicas) co_return Error("replicas is required");
  if (*params.replicas < 0) co_return Error("replicas must be zero or greater");
  if (auto range = replicasOutOfRange(params)) co_return Error(*range);
  const auto replicas = *params.replicas;
  co_return co_await async_read_modify_update(manager, std::move(ctx), params.contextName, params.ns, params.name, kind,
                                              "scale",
                                              [replicas](bj::value& obj) { return set_replicas(obj, replicas); });
}

asio::awaitable<Status> async_delete(Manager& manager, CallContext ctx, std::string contextName, std::string ns,
                                     std::string name, AppsKind kind) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  auto deleted = co_await client->client->async_delete(ctx, apps_path(kind).in(ns).named(name));
  if (!deleted) {
    co_return Error::wrap(std::move(deleted).error(), "failed to delete " + text_of(kind.word) + " " + name);
  }
  manager.InvalidateOverviewCache(contextName);
  co_return Status{};
}

}  // namespace

asio::awaitable<Result<PodYamlResult>> async_GetDeploymentYaml(Manager& m, CallContext ctx, std::string contextName,
                                                               std::string ns, std::string name) {
  return async_yaml(m, std::move(ctx), std::move(contextName), std::move(ns), std::move(name), kDeploymentKind);
}
asio::awaitable<Result<PodYamlResult>> async_GetReplicaSetYaml(Manager& m, CallContext ctx, std::string contextName,
                                                               std::string ns, std::string name) {
  return async_yaml(m, std::move(ctx), std::move(contextName), std::move(ns), std::move(name), kReplicaSetKind);
}
asio::awaitable<Result<PodYamlResult>> async_GetStatefulSetYaml(Manager& m, CallContext ctx, std::string contextName,
                                                                std::string ns, std::string name) {
  return async_yaml(m, std::move(ctx), std::move(contextName), std::move(ns), std::move(name), kStatefulSetKind);
}
asio::awaitable<Result<PodYamlResult>> async_GetDaemonSetYaml(Manager& m, CallContext ctx, std::string contextName,
                                                              std::string ns, std::string name) {
  return async_yaml(m, std::move(ctx), std::move(contextName), std::move(ns), std::move(name), kDaemonSetKind);
}

asio::awaitable<Status> async_RestartDeployment(Manager& m, CallContext ctx, DeploymentActionParams p) {
  return async_restart(m, std::move(ctx), std::move(p.contextName), std::move(p.ns), std::move(p.name),
                       kDeploymentKind);
}
asio::awaitable<Status> async_RestartStatefulSet(Manager& m, CallContext ctx, StatefulSetActionParams p) {
  return async_restart(m, std::move(ctx), std::move(p.contextName), std::move(p.ns), std::move(p.name),
                       kStatefulSetKind);
}
asio::awaitable<Status> async_RestartDaemonSet(Manager& m, CallContext ctx, DaemonSetActionParams p) {
  return async_restart(m, std::move(ctx), std::move(p.contextName), std::move(p.ns), std::move(p.name), kDaemonSetKind);
}

asio::awaitable<Status> async_ScaleDeployment(Manager& m, CallContext ctx, DeploymentActionParams p) {
  return async_scale(m, std::move(ctx), std::move(p), kDeploymentKind);
}
asio::awaitable<Status> async_ScaleReplicaSet(Manager& m, CallContext ctx, ReplicaSetActionParams p) {
  return async_scale(m, std::move(ctx), std::move(p), kReplicaSetKind);
}
asio::awaitable<Status> async_ScaleStatefulSet(Manager& m, CallContext ctx, StatefulSetActionParams p) {
  return async_scale(m, std::move(ctx), std::move(p), kStatefulSetKind);
}

asio::awaitable<Status> async_DeleteDeployment(Manager& m, CallContext ctx, DeploymentActionParams p) {
  return async_delete(m, std::move(ctx), std::move(p.contextName), std::move(p.ns), std::move(p.name), kDeploymentKind);
}
asio::awaitable<Status> async_DeleteReplicaSet(Manager& m, CallContext ctx, ReplicaSetActionParams p) {
  return async_delete(m, std::move(ctx), std::move(p.contextName), std::move(p.ns), std::move(p.name), kReplicaSetKind);
}
asio::awaitable<Status> async_DeleteStatefulSet(Manager& m, CallContext ctx, StatefulSetActionParams p) {
  return async_delete(m, std::move(ctx), std::move(p.contextName), std::move(p.ns), std::move(p.name),
                      kStatefulSetKind);
}
asio::awaitable<Status> async_DeleteDaemonSet(Manager& m, CallContext ctx, DaemonSetActionParams p) {
  return async_delete(m, std::move(ctx), std::move(p.contextName), std::move(p.ns), std::move(p.name), kDaemonSetKind);
}

}  // namespace lumavane::cluster::workloads
