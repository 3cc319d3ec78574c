/*
 * Fetches one controller object and renders it as YAML. Each public function picks a kind constant
 * and forwards to a single coroutine, which resolves the context's client, gets the object by
 * namespace and name, and hands it to the YAML writer with the kind and API version taken from the
 * same constant. Failing to find a client or to get the object ends the call with an error.
 */
#include "cluster/workloads/controller_yaml.hpp"

#include <chrono>

#include <boost/json/object.hpp>

#include "cluster/workloads/workload_kinds.hpp"

namespace lumavane::cluster::workloads {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

// Needed because std::string and std::string_view cannot be joined with operator+ before C++26;
// the view is copied into a string first.
std::string text_of(std::string_view s) { return std::string(s); }

// `kind` stays a reference for the life of the awaitable, so pass only a constant with static
// lifetime.
asio::awaitable<Result<PodYamlResult>> async_yaml(Manager& manager, CallContext ctx, std::string contextName,
                                                  std::string ns, std::string name, const WorkloadKind& kind) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  // `name` is passed without a move because the error text below reads it again.
  auto obj = co_await client->client->async_get(ctx, kind.path().in(ns).named(name));
  if (!obj) co_return Error::wrap(std::move(obj).error(), "failed to get " + text_of(kind.word) + " " + name);
  // The API version joins group and version: "apps" and "v1" give "apps/v1".
  co_return PodYamlResult{objectYaml(std::move(*obj), kind.kind, text_of(kind.group) + "/" + text_of(kind.version))};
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

}  // namespace lumavane::cluster::workloads
