#pragma once
// "networking.counts": how many objects of each networking, configuration,
// storage and access kind a context holds, each from one list call of at
// most one item whose metadata tells how many it left out. A kind the
// cluster lacks, or that the user may not list, counts 0.

#include <cstdint>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/networking/services.hpp"
#include "errors/result.hpp"
#include "json/decode.hpp"

namespace lumavane::cluster::networking {

struct NetworkingCountsResult {
  std::int64_t services = 0;
  std::int64_t endpoints = 0;
  std::int64_t ingresses = 0;
  std::int64_t gatewayResources = 0;
  std::int64_t networkPolicies = 0;
  std::int64_t ciliumPolicies = 0;
  std::int64_t ciliumEndpoints = 0;
  std::int64_t activePortForwards = 0;
  std::int64_t configMaps = 0;
  std::int64_t secrets = 0;
  std::int64_t persistentVolumes = 0;
  std::int64_t storageClasses = 0;
  std::int64_t serviceAccounts = 0;
  std::int64_t roles = 0;
  std::int64_t clusterRoles = 0;
  std::int64_t roleBindings = 0;
  std::int64_t clusterRoleBindings = 0;
  std::int64_t crds = 0;

  template <class V>
  static void members(V& v, NetworkingCountsResult& r) {
    v("services", r.services);
    v("endpoints", r.endpoints);
    v("ingresses", r.ingresses);
    v("gatewayResources", r.gatewayResources);
    v("networkPolicies", r.networkPolicies);
    v("ciliumPolicies", r.ciliumPolicies);
    v("ciliumEndpoints", r.ciliumEndpoints);
    v("activePortForwards", r.activePortForwards);
    v("configMaps", r.configMaps);
    v("secrets", r.secrets);
    v("persistentVolumes", r.persistentVolumes);
    v("storageClasses", r.storageClasses);
    v("serviceAccounts", r.serviceAccounts);
    v("roles", r.roles);
    v("clusterRoles", r.clusterRoles);
    v("roleBindings", r.roleBindings);
    v("clusterRoleBindings", r.clusterRoleBindings);
    v("crds", r.crds);
  }
};

// The items of a list asked for with a limit of one, plus the
// metadata.remainingItemCount the server sent with it, if any.
std::int64_t listTotalCount(const bj::value& list);

boost::asio::awaitable<Result<NetworkingCountsResult>> async_GetNetworkingCounts(Manager& manager, CallContext ctx,
                                                                                 NetworkingListParams params);

}  // namespace lumavane::cluster::networking
