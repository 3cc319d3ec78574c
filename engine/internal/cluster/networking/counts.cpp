#include "cluster/networking/counts.hpp"

#include <array>
#include <string_view>

#include "cluster/gateway/gateway_rows.hpp"
#include "cluster/portforward/port_forwards.hpp"
#include "cluster/summary/fields.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::cluster::networking {

namespace asio = boost::asio;

namespace {

struct CountedKind {
  std::int64_t NetworkingCountsResult::*field;
  std::string_view group;
  std::string_view version;
  std::string_view resource;
  bool cluster_scoped;
};

// The typed kinds, counted in this order.
constexpr std::array<CountedKind, 13> kTypedKinds = {{
    {&NetworkingCountsResult::services, "", "v1", "services", false},
    {&NetworkingCountsResult::endpoints, "", "v1", "endpoints", false},
    {&NetworkingCountsResult::ingresses, "networking.k8s.io", "v1", "ingresses", false},
    {&NetworkingCountsResult::networkPolicies, "networking.k8s.io", "v1", "networkpolicies", false},
    {&NetworkingCountsResult::configMaps, "", "v1", "configmaps", false},
    {&NetworkingCountsResult::secrets, "", "v1", "secrets", false},
    {&NetworkingCountsResult::persistentVolumes, "", "v1", "persistentvolumes", true},
    {&NetworkingCountsResult::storageClasses, "storage.k8s.io", "v1", "storageclasses", true},
    {&NetworkingCountsResult::serviceAccounts, "", "v1", "serviceaccounts", false},
    {&NetworkingCountsResult::roles, "rbac.authorization.k8s.io", "v1", "roles", false},
    {&NetworkingCountsResult::clusterRoles, "rbac.authorization.k8s.io", "v1", "clusterroles", true},
    {&NetworkingCountsResult::roleBindings, "rbac.authorization.k8s.io", "v1", "rolebindings", false},
    {&NetworkingCountsResult::clusterRoleBindings, "rbac.authorization.k8s.io", "v1", "clusterrolebindings", true},
}};

// After the typed kinds: the Cilium kinds, then the definitions.
constexpr std::array<CountedKind, 3> kOtherKinds = {{
    {&NetworkingCountsResult::ciliumPolicies, "cilium.io", "v2", "ciliumnetworkpolicies", false},
    {&NetworkingCountsResult::ciliumEndpoints, "cilium.io", "v2", "ciliumendpoints", false},
    {&NetworkingCountsResult::crds, "apiextensions.k8s.io", "v1", "customresourcedefinitions", true},
}};

kube::ResourcePath count_path(std::string_view group, std::string_view version, std::string_view resource,
                              bool cluster_scoped, const std::string& ns) {
  auto path = kube::ResourcePath::of(std::string(group), std::string(version), std::string(resource));
  return cluster_scoped ? path : path.in(ns);
}

// One list of at most one item; nullopt when it fails.
asio::awaitable<std::optional<std::int64_t>> async_count(kube::Client& client, CallContext ctx,
                                                         kube::ResourcePath path) {
  kube::ListOptions options;
  options.limit = 1;
  auto list = co_await client.async_list(std::move(ctx), std::move(path), std::move(options));
  if (!list) co_return std::nullopt;
  co_return listTotalCount(*list);
}

}  // namespace

std::int64_t listTotalCount(const bj::value& list) {
  const auto* items = summary::array_at(list, {"items"});
  auto count = static_cast<std::int64_t>(items ? items->size() : 0);
  return count + summary::optional_int_at(list, {"metadata", "remainingItemCount"}).value_or(0);
}

asio::awaitable<Result<NetworkingCountsResult>> async_GetNetworkingCounts(Manager& manager, CallContext ctx,
                                                                          NetworkingListParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto& api = *client->client;
  const auto ns = rows::list_namespace(std::move(params.ns));
  NetworkingCountsResult result;

  for (const auto& kind : kTypedKinds) {
    auto path = count_path(kind.group, kind.version, kind.resource, kind.cluster_scoped, ns);
    if (auto n = co_await async_count(api, ctx, std::move(path))) result.*kind.field = *n;
  }

  // GatewayClasses belong to every namespace, so only a count of all of
  // them includes them.
  for (const auto& kind : gateway::gatewayResourceKinds) {
    if (kind.cluster_scoped && !ns.empty()) continue;
    for (auto version : kind.versions) {
      auto path = count_path(gateway::kGatewayGroup, version, kind.resource, kind.cluster_scoped, ns);
      kube::ListOptions options;
      options.limit = 1;
      auto list = co_await api.async_list(ctx, std::move(path), std::move(options));
      if (list) {
        result.gatewayResources += listTotalCount(*list);
        break;
      }
      // Another version cannot help a user who may not read the kind.
      if (kube::is_forbidden(list.error())) break;
    }
  }

  for (const auto& kind : kOtherKinds) {
    auto path = count_path(kind.group, kind.version, kind.resource, kind.cluster_scoped, ns);
    if (auto n = co_await async_count(api, ctx, std::move(path))) result.*kind.field = *n;
  }

  result.activePortForwards = portforward::count_active_port_forwards(manager);
  co_return result;
}

}  // namespace lumavane::cluster::networking
