/*
 * Builds the handlers of the networking methods and registers them on the IPC server in one fixed
 * order. Each group function pairs method names with handlers from builtin_method(), which is
 * given the params and result types, how strictly to decode, a duration, the code and text for a
 * failure, and the cluster call to make. networking_handlers() merges the groups by kOrder, so
 * neither the sequence inside a group nor that of the groups affects registration. A new method
 * needs both a name in kOrder and an entry in a group: with just one of them the merge fails, and
 * registerNetworkingHandlers() returns that failure.
 */
#include "networking_handlers.hpp"

#include "ingress_handlers.hpp"

#include <array>
#include <chrono>
#include <string>

#include "builtin_method.hpp"
#include "cluster/gateway/gateway.hpp"
#include "cluster/networking/cilium.hpp"
#include "cluster/networking/counts.hpp"
#include "cluster/networking/network_policies.hpp"
#include "cluster/networking/observability.hpp"
#include "cluster/networking/service_diagnosis.hpp"
#include "cluster/networking/services.hpp"

namespace lumavane::engine {

namespace net = cluster::networking;
namespace gw = cluster::gateway;
using namespace std::chrono_literals;

namespace {

// The networking methods, in their registration order.
// clang-format off
constexpr std::array<std::string_view, 22> kOrder = {
    "services.list",
    "endpoints.list",
    "ingresses.list",
    "gatewayresources.list",
    "networkpolicies.list",
    "ingresses.apply",
    "ingresses.delete",
    "gatewayresources.apply",
    "gatewayresources.delete",
    "networking.counts",
    "networking.observability",
    "networking.diagnoseService",
    "portforwards.start",
    "portforwards.list",
    "portforwards.stop",
    "cilium.list",
    "cilium.hubbleFlows",
    "services.yaml",
    "endpoints.yaml",
    "ingresses.yaml",
    "gatewayresources.yaml",
    "networkpolicies.yaml",
};
// clang-format on

}  // namespace

// The span views a constexpr array with static storage, so it stays valid for the whole run and
// callers may keep it.
std::span<const std::string_view> networking_method_order() { return kOrder; }

// The lists decode leniently, so params that do not fit, such as [], still get as far as the
// context. The YAML methods decode strictly and refuse them, as they cannot do without a name.
NamedHandlers service_methods(cluster::Manager& manager) {
  const std::string failed(ipc::codes::connection_failed);
  NamedHandlers methods;
  methods.emplace_back("services.list", builtin_method<net::NetworkingListParams, net::ListServicesResult>(
                                            manager, {Decode::lenient, 16s, failed, "Failed to list services"},
                                            net::async_ListServices));
  methods.emplace_back("endpoints.list", builtin_method<net::NetworkingListParams, net::ListEndpointsResult>(
                                             manager, {Decode::lenient, 16s, failed, "Failed to list endpoints"},
                                             net::async_ListEndpoints));
  // Reading one object has a shorter duration than a list, 5s against 16s, and another failure
  // code: clients see -32603 here and "K8S_CONNECTION_FAILED" for the lists. Clients may tell
  // failures apart by that code, so keep it when editing an entry.
  methods.emplace_back("services.yaml",
                       builtin_method<net::ServiceYamlParams, net::PodYamlResult>(
                           manager, {Decode::strict, 5s, ipc::codes::internal_error, "Failed to get service YAML"},
                           net::async_GetServiceYaml));
  methods.emplace_back("endpoints.yaml",
                       builtin_method<net::EndpointsYamlParams, net::PodYamlResult>(
                           manager, {Decode::strict, 5s, ipc::codes::internal_error, "Failed to get endpoints YAML"},
                           net::async_GetEndpointsYaml));
  return methods;
}

NamedHandlers gateway_methods(cluster::Manager& manager) {
  // Validation failures of an apply are answered as cluster failures too.
  const std::string failed(ipc::codes::connection_failed);
  NamedHandlers methods;
  methods.emplace_back("gatewayresources.list",
                       builtin_method<gw::ListGatewayResourcesParams, gw::ListGatewayResourcesResult>(
                           manager, {Decode::lenient, 16s, failed, "Failed to list Gateway API resources"},
                           gw::async_ListGatewayResources));
  // The strict decode comes first, so a missing yaml member is still refused as invalid params.
  // Failures of the apply itself get this entry's code, with its text put before the cause.
  methods.emplace_back("gatewayresources.apply",
                       builtin_method<gw::ApplyGatewayResourceParams, gw::GatewayResourceSummary>(
                           manager, {Decode::strict, 10s, failed, "Failed to apply Gateway API resource"},
                           gw::async_ApplyGatewayResourceYaml));
  methods.emplace_back("gatewayresources.delete",
                       builtin_method<gw::DeleteGatewayResourceParams, gw::DeleteGatewayResourceResult>(
                           manager, {Decode::strict, 10s, failed, "Failed to delete Gateway API resource"},
                           gw::async_DeleteGatewayResource));
  // Shares its params type with gatewayresources.delete, since both pick out one object by kind,
  // name and namespace. A member added to that struct or made required there changes both methods
  // on the wire.
  methods.emplace_back(
      "gatewayresources.yaml",
      builtin_method<gw::DeleteGatewayResourceParams, gw::PodYamlResult>(
          manager, {Decode::strict, 5s, ipc::codes::internal_error, "Failed to get Gateway API resource YAML"},
          gw::async_GetGatewayResourceYaml));
  return methods;
}

// Same split as for services: a lenient list that answers with the connection code, and a strict
// YAML read that answers with the internal one.
NamedHandlers network_policy_methods(cluster::Manager& manager) {
  const std::string failed(ipc::codes::connection_failed);
  NamedHandlers methods;
  methods.emplace_back(
      "networkpolicies.list",
      builtin_method<net::NetworkingListParams, net::ListNetworkPoliciesResult>(
          manager, {Decode::lenient, 16s, failed, "Failed to list network policies"}, net::async_ListNetworkPolicies));
  methods.emplace_back(
      "networkpolicies.yaml",
      builtin_method<net::NetworkPolicyYamlParams, net::PodYamlResult>(
          manager, {Decode::strict, 5s, ipc::codes::internal_error, "Failed to get network policy YAML"},
          net::async_GetNetworkPolicyYaml));
  return methods;
}

// Takes the same params type as the lists, so a namespace narrows the counts in the same form, but
// with 10s instead of their 16s.
NamedHandlers networking_count_methods(cluster::Manager& manager) {
  const std::string failed(ipc::codes::connection_failed);
  NamedHandlers methods;
  methods.emplace_back("networking.counts",
                       builtin_method<net::NetworkingListParams, net::NetworkingCountsResult>(
                           manager, {Decode::lenient, 10s, failed, "Failed to count networking resources"},
                           net::async_GetNetworkingCounts));
  return methods;
}

// Both entries have 20s, the longest duration in these groups. Observability decodes leniently
// because it can be asked with no members at all, while the diagnosis is strict because it needs a
// namespace and a service name.
NamedHandlers connectivity_methods(cluster::Manager& manager) {
  // Validation failures of the diagnosis are answered as cluster failures too.
  const std::string failed(ipc::codes::connection_failed);
  NamedHandlers methods;
  methods.emplace_back("networking.observability",
                       builtin_method<net::NetworkObservabilityParams, net::NetworkObservabilityResult>(
                           manager, {Decode::lenient, 20s, failed, "Failed to load network observability"},
                           net::async_GetNetworkObservability));
  methods.emplace_back(
      "networking.diagnoseService",
      builtin_method<net::DiagnoseServiceParams, net::DiagnoseServiceResult>(
          manager, {Decode::strict, 20s, failed, "Failed to diagnose service"}, net::async_DiagnoseService));
  return methods;
}

// Gives cilium.list alone; cilium.hubbleFlows has the same name prefix but comes from
// hubble_methods(). Adding it here too would give the name twice and make the merge fail.
NamedHandlers cilium_methods(cluster::Manager& manager) {
  const std::string failed(ipc::codes::connection_failed);
  NamedHandlers methods;
  methods.emplace_back("cilium.list", builtin_method<net::NetworkingListParams, net::ListCiliumResourcesResult>(
                                          manager, {Decode::lenient, 16s, failed, "Failed to list Cilium resources"},
                                          net::async_ListCiliumResources));
  return methods;
}

// The six groups defined above give 4 + 4 + 2 + 1 + 2 + 1 = 14 handlers; the ingress, port-forward
// and Hubble groups bring the other 8 of the 22 names in kOrder.
Result<NamedHandlers> networking_handlers(cluster::Manager& manager) {
  return handlers_in_order(
      kOrder,
      {service_methods, ingress_methods, gateway_methods, network_policy_methods, networking_count_methods,
       connectivity_methods, port_forward_methods, cilium_methods, hubble_methods},
      manager);
}

// The handlers are all built and checked against the order before the server is handed any, so a
// mismatch comes back as the Status.
Status registerNetworkingHandlers(ipc::Server& server, cluster::Manager& manager) {
  return register_in_order(server, networking_handlers(manager));
}

}  // namespace lumavane::engine
