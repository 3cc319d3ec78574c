/*
 * Declares one call per controller kind that reads a single object by context, namespace and name
 * and yields its YAML view. The calls share one signature and result type, so a caller can pick
 * one by kind and treat the outcome alike. The error, if there is one, comes from finding the
 * context's client or from the get request.
 */
#pragma once
// YAML views of the apps/v1 controllers.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/workloads/row_fields.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::workloads {

// `manager` is held by reference until the awaitable completes, so it must outlive it; no request
// is sent until the result is awaited or spawned.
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

}  // namespace lumavane::cluster::workloads
