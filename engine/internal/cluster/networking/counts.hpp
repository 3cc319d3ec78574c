#pragma once
// "networking.counts": how many objects of each networking, configuration,
// storage and access kind a context holds, each from one list call of at
// most one item whose metadata tells how many it left out. A kind the
// cluster lacks counts 0; a server that cannot be reached fails the call.

#include <cstdint>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/networking/services.hpp"
#include "cluster/summary/unread.hpp"
#include "errors/result.hpp"
#include "json/decode.hpp"

namespace lumavane::cluster::networking {

// A count the identity may not read, or that the deadline cut off, is
// absent and named in `unread` with its reason; a kind the cluster does not
// serve counts 0.
struct NetworkingCountsResult {
  using Count = std::optional<std::int64_t>;
  Count services;
  Count endpoints;
  Count ingresses;
  Count gatewayResources;
  Count networkPolicies;
  Count ciliumPolicies;
  Count ciliumEndpoints;
  std::int64_t activePortForwards = 0;
  Count configMaps;
  Count secrets;
  Count persistentVolumes;
  Count storageClasses;
  Count serviceAccounts;
  Count roles;
  Count clusterRoles;
  Count roleBindings;
  Count clusterRoleBindings;
  Count crds;
  std::vector<summary::UnreadPart> unread;

  template <class V>
  static void members(V& v, NetworkingCountsResult& r) {
    v("services", r.services, json::omit_empty);
    v("endpoints", r.endpoints, json::omit_empty);
    v("ingresses", r.ingresses, json::omit_empty);
    v("gatewayResources", r.gatewayResources, json::omit_empty);
    v("networkPolicies", r.networkPolicies, json::omit_empty);
    v("ciliumPolicies", r.ciliumPolicies, json::omit_empty);
    v("ciliumEndpoints", r.ciliumEndpoints, json::omit_empty);
    v("activePortForwards", r.activePortForwards);
    v("configMaps", r.configMaps, json::omit_empty);
    v("secrets", r.secrets, json::omit_empty);
    v("persistentVolumes", r.persistentVolumes, json::omit_empty);
    v("storageClasses", r.storageClasses, json::omit_empty);
    v("serviceAccounts", r.serviceAccounts, json::omit_empty);
    v("roles", r.roles, json::omit_empty);
    v("clusterRoles", r.clusterRoles, json::omit_empty);
    v("roleBindings", r.roleBindings, json::omit_empty);
    v("clusterRoleBindings", r.clusterRoleBindings, json::omit_empty);
    v("crds", r.crds, json::omit_empty);
    v("unread", r.unread, json::omit_empty);
  }
};

// The items of a list asked for with a limit of one, plus the
// metadata.remainingItemCount the server sent with it, if any.
std::int64_t listTotalCount(const bj::value& list);

boost::asio::awaitable<Result<NetworkingCountsResult>> async_GetNetworkingCounts(Manager& manager, CallContext ctx,
                                                                                 NetworkingListParams params);

}  // namespace lumavane::cluster::networking
