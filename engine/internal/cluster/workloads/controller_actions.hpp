#pragma once
// YAML views and actions of the apps/v1 controllers: rolling restart, scale
// and delete. Every change reads the whole object and updates it with the
// resourceVersion read, so a concurrent change is refused as a conflict and
// reported, never retried; every success drops the context's overviews.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/workloads/action_params.hpp"
#include "cluster/workloads/row_fields.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::workloads {

boost::asio::awaitable<Result<PodYamlResult>> async_GetDeploymentYaml(Manager& manager, CallContext ctx,
                                                                      std::string contextName, std::string ns,
                                                                      std::string name);
boost::asio::awaitable<Result<PodYamlResult>> async_GetReplicaSetYaml(Manager& manager, CallContext ctx,
                                                                      std::string contextName, std::string ns,
                                                                      std::string name);
boost::asio::awaitable<Result<PodYamlResult>> async_GetStatefulSetYaml(Manager& manager, CallContext ctx,
                                                                       std::string contextName, std::string ns,
                                                                       std::string name);
boost::asio::awaitable<Result<PodYamlResult>> async_GetDaemonSetYaml(Manager& manager, CallContext ctx,
                                                                     std::string contextName, std::string ns,
                                                                     std::string name);

boost::asio::awaitable<Status> async_RestartDeployment(Manager& manager, CallContext ctx,
                                                       DeploymentActionParams params);
boost::asio::awaitable<Status> async_RestartStatefulSet(Manager& manager, CallContext ctx,
                                                        StatefulSetActionParams params);
boost::asio::awaitable<Status> async_RestartDaemonSet(Manager& manager, CallContext ctx, DaemonSetActionParams params);

// `replicas` must be given and zero or more; checked before any cluster call.
boost::asio::awaitable<Status> async_ScaleDeployment(Manager& manager, CallContext ctx, DeploymentActionParams params);
boost::asio::awaitable<Status> async_ScaleReplicaSet(Manager& manager, CallContext ctx, ReplicaSetActionParams params);
boost::asio::awaitable<Status> async_ScaleStatefulSet(Manager& manager, CallContext ctx,
                                                      StatefulSetActionParams params);

// The API server's defaults decide what happens to what the object owns.
boost::asio::awaitable<Status> async_DeleteDeployment(Manager& manager, CallContext ctx, DeploymentActionParams params);
boost::asio::awaitable<Status> async_DeleteReplicaSet(Manager& manager, CallContext ctx, ReplicaSetActionParams params);
boost::asio::awaitable<Status> async_DeleteStatefulSet(Manager& manager, CallContext ctx,
                                                       StatefulSetActionParams params);
boost::asio::awaitable<Status> async_DeleteDaemonSet(Manager& manager, CallContext ctx, DaemonSetActionParams params);

}  // namespace lumavane::cluster::workloads
