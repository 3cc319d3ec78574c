#include "cluster/networking/counts.hpp"

#include <array>
#include <string_view>

#include "calls/call_context.hpp"
#include "cluster/gateway/gateway_rows.hpp"
#include "cluster/portforward/port_forwards.hpp"
#include "cluster/summary/fields.hpp"
#include "cluster/unread.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::cluster::networking {

namespace asio = boost::asio;

namespace {

struct CountedKind {
  std::string_view name;  // the member on the wire
  NetworkingCountsResult::Count NetworkingCountsResult::*field;
  std::string_view group;
  std::string_view version;
  std::string_view resource;
  bool cluster_scoped;
};

// The typed kinds, counted in this order.
constexpr std::array<CountedKind, 13> kTypedKinds = {{
    {"services", &NetworkingCountsResult::services, "", "v1", "services", false},
    {"endpoints", &NetworkingCountsResult::endpoints, "", "v1", "endpoints", false},
    {"ingresses", &NetworkingCountsResult::ingresses, "networking.k8s.io", "v1", "ingresses", false},
    {"networkPolicies", &NetworkingCountsResult::networkPolicies, "networking.k8s.io", "v1", "networkpolicies", false},
    {"configMaps", &NetworkingCountsResult::configMaps, "", "v1", "configmaps", false},
    {"secrets", &NetworkingCountsResult::secrets, "", "v1", "secrets", false},
    {"persistentVolumes", &NetworkingCountsResult::persistentVolumes, "", "v1", "persistentvolumes", true},
    {"storageClasses", &NetworkingCountsResult::storageClasses, "storage.k8s.io", "v1", "storageclasses", true},
    {"serviceAccounts", &NetworkingCountsResult::serviceAccounts, "", "v1", "serviceaccounts", false},
    {"roles", &NetworkingCountsResult::roles, "rbac.authorization.k8s.io", "v1", "roles", false},
    {"clusterRoles", &NetworkingCountsResult::clusterRoles, "rbac.authorization.k8s.io", "v1", "clusterroles", true},
    {"roleBindings", &NetworkingCountsResult::roleBindings, "rbac.authorization.k8s.io", "v1", "rolebindings", false},
    {"clusterRoleBindings", &NetworkingCountsResult::clusterRoleBindings, "rbac.authorization.k8s.io", "v1",
     "clusterrolebindings", true},
}};

// After the typed kinds: the Cilium kinds, then the definitions.
constexpr std::array<CountedKind, 3> kOtherKinds = {{
    {"ciliumPolicies", &NetworkingCountsResult::ciliumPolicies, "cilium.io", "v2", "ciliumnetworkpolicies", false},
    {"ciliumEndpoints", &NetworkingCountsResult::ciliumEndpoints, "cilium.io", "v2", "ciliumendpoints", false},
    {"crds", &NetworkingCountsResult::crds, "apiextensions.k8s.io", "v1", "customresourcedefinitions", true},
}};

kube::ResourcePath count_path(std::string_view group, std::string_view version, std::string_view resource,
                              bool cluster_scoped, const std::string& ns) {
  auto path = kube::ResourcePath::of(std::string(group), std::string(version), std::string(resource));
  return cluster_scoped ? path : path.in(ns);
}

using Count = NetworkingCountsResult::Count;

// The counts of one call, one list after another. A kind the server does not
// serve has no objects; a count the server refused, or one the deadline cut
// off, is unread; a server that cannot be reached ends the call.
class Counting {
 public:
  Counting(kube::Client& client, CallContext ctx, NetworkingCountsResult& result)
      : client_(client), ctx_(std::move(ctx)), result_(result) {}

  // Adds the objects of `path` to `field`, which `name` names on the wire.
  asio::awaitable<Status> async_add(std::string_view name, Count& field, kube::ResourcePath path) {
    if (skip(name, field)) co_return Status{};
    kube::ListOptions options;
    options.limit = 1;
    auto list = co_await client_.async_list(ctx_, std::move(path), std::move(options));
    if (list) {
      field = field.value_or(0) + listTotalCount(*list);
      reached_ = true;
      co_return Status{};
    }
    co_return failed(name, field, std::move(list).error());
  }

  // A list answered for the gateway walk.
  void answered() { reached_ = true; }

  // A list of `name` failed with `e`; the error when it ends the call.
  Status failed(std::string_view name, Count& field, Error e) {
    if (server_answered(e)) reached_ = true;
    if (kube::is_not_found(e)) {
      if (!field) field = 0;
      return {};
    }
    // A server that never answered, not even once before the deadline,
    // could not be reached.
    const bool deadline = is_deadline_or_cancel(e);
    if (!server_answered(e) && (!deadline || !reached_)) {
      return Error::wrap(std::move(e), "failed to count " + std::string(name));
    }
    if (deadline) cut_ = e;
    field.reset();
    result_.unread.push_back(unread_part(std::string(name), e));
    return {};
  }

  // True when `name` is unread already, or the deadline has passed: then it
  // is named unread (once), `field` is emptied, and nothing is asked.
  bool skip(std::string_view name, Count& field) {
    for (const auto& part : result_.unread) {
      if (part.name == name) return true;
    }
    if (!cut_) return false;
    field.reset();
    result_.unread.push_back(unread_part(std::string(name), *cut_));
    return true;
  }

  kube::Client& client() { return client_; }
  const CallContext& ctx() const { return ctx_; }

 private:
  kube::Client& client_;
  CallContext ctx_;
  NetworkingCountsResult& result_;
  std::optional<Error> cut_;
  bool reached_ = false;
};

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
  const auto ns = rows::list_namespace(std::move(params.ns));
  NetworkingCountsResult result;
  Counting counting(*client->client, std::move(ctx), result);

  for (const auto& kind : kTypedKinds) {
    auto path = count_path(kind.group, kind.version, kind.resource, kind.cluster_scoped, ns);
    auto added = co_await counting.async_add(kind.name, result.*kind.field, std::move(path));
    if (!added) co_return std::move(added).error();
  }

  // GatewayClasses belong to every namespace, so only a count of all of
  // them includes them. Each kind is counted in the first version served.
  constexpr std::string_view gateway = "gatewayResources";
  result.gatewayResources = 0;
  for (const auto& kind : gateway::gatewayResourceKinds) {
    if (kind.cluster_scoped && !ns.empty()) continue;
    for (auto version : kind.versions) {
      if (counting.skip(gateway, result.gatewayResources)) break;
      auto path = count_path(gateway::kGatewayGroup, version, kind.resource, kind.cluster_scoped, ns);
      kube::ListOptions options;
      options.limit = 1;
      auto list = co_await counting.client().async_list(counting.ctx(), std::move(path), std::move(options));
      if (list) {
        *result.gatewayResources += listTotalCount(*list);
        counting.answered();
        break;
      }
      // Another version may serve the kind; nothing else can help.
      if (kube::is_not_found(list.error())) continue;
      auto failed = counting.failed(gateway, result.gatewayResources, std::move(list).error());
      if (!failed) co_return std::move(failed).error();
      break;
    }
  }

  for (const auto& kind : kOtherKinds) {
    auto path = count_path(kind.group, kind.version, kind.resource, kind.cluster_scoped, ns);
    auto added = co_await counting.async_add(kind.name, result.*kind.field, std::move(path));
    if (!added) co_return std::move(added).error();
  }

  result.activePortForwards = portforward::count_active_port_forwards(manager);
  co_return result;
}

}  // namespace lumavane::cluster::networking
