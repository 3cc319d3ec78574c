#pragma once
// "cilium.list": the CiliumNetworkPolicies and CiliumEndpoints (cilium.io,
// v2) of a namespace or of all, and whether Cilium and its Hubble relay are
// there. Lists that fail (Cilium absent, no permission) give empty lists
// and shape the status; only the client look-up fails the call.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/networking/services.hpp"
#include "cluster/rows/row_fields.hpp"
#include "errors/result.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::networking {

inline constexpr std::string_view kCiliumGroup = "cilium.io";
inline constexpr std::string_view kCiliumVersion = "v2";
inline constexpr std::string_view kCiliumPolicies = "ciliumnetworkpolicies";
inline constexpr std::string_view kCiliumEndpoints = "ciliumendpoints";

struct CiliumNetworkPolicySummary {
  rows::ObjectMeta meta;
  std::string endpointSelector;
  std::int64_t ingressRules = 0;
  std::int64_t egressRules = 0;
  std::string status;

  template <class V>
  static void members(V& v, CiliumNetworkPolicySummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("endpointSelector", s.endpointSelector);
    v("ingressRules", s.ingressRules);
    v("egressRules", s.egressRules);
    v("status", s.status);
    rows::trailing_meta_members(v, s.meta);
  }
};

struct CiliumEndpointSummary {
  rows::ObjectMeta meta;  // labels and annotations stay empty: the row shows neither
  std::string podName;
  std::int64_t identityId = 0;
  std::string state;
  std::string ipv4;
  std::string ipv6;
  std::string ingressPolicy;
  std::string egressPolicy;

  template <class V>
  static void members(V& v, CiliumEndpointSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("podName", s.podName);
    v("identityId", s.identityId);
    v("state", s.state);
    v("ipv4", s.ipv4, json::omit_empty);
    v("ipv6", s.ipv6, json::omit_empty);
    v("ingressPolicy", s.ingressPolicy, json::omit_empty);
    v("egressPolicy", s.egressPolicy, json::omit_empty);
    v("age", s.meta.age);
    v("creationTimestamp", s.meta.creationTimestamp);
  }
};

struct CiliumStatus {
  bool installed = false;
  std::string version;
  std::int64_t networkPolicyCount = 0;
  std::int64_t endpointCount = 0;
  bool hubbleAvailable = false;
  std::string hubbleRelayService;
  std::optional<std::int64_t> hubbleRelayPort;  // unset for 0
  std::string message;

  template <class V>
  static void members(V& v, CiliumStatus& s) {
    v("installed", s.installed);
    v("version", s.version, json::omit_empty);
    v("networkPolicyCount", s.networkPolicyCount);
    v("endpointCount", s.endpointCount);
    v("hubbleAvailable", s.hubbleAvailable);
    v("hubbleRelayService", s.hubbleRelayService, json::omit_empty);
    v("hubbleRelayPort", s.hubbleRelayPort, json::omit_empty);
    v("message", s.message, json::omit_empty);
  }
};

struct ListCiliumResourcesResult {
  std::vector<CiliumNetworkPolicySummary> policies;
  std::vector<CiliumEndpointSummary> endpoints;
  CiliumStatus status;

  template <class V>
  static void members(V& v, ListCiliumResourcesResult& r) {
    v("policies", r.policies);
    v("endpoints", r.endpoints);
    v("status", r.status);
  }
};

CiliumNetworkPolicySummary convertCiliumNetworkPolicy(const boost::json::value& policy, kube::TimePoint now);
CiliumEndpointSummary convertCiliumEndpoint(const boost::json::value& endpoint, kube::TimePoint now);
// "a=1,b=2", keys in byte order.
std::string formatStringMapSelector(const rows::StringMap& selector);
std::string ciliumVersionFromPod(const boost::json::value& pod);

// The status from the agent pods in kube-system and the relay Service.
boost::asio::awaitable<CiliumStatus> async_detectCiliumStatus(CallContext ctx, kube::Client& client, bool installed,
                                                              std::int64_t policyCount, std::int64_t endpointCount);

boost::asio::awaitable<Result<ListCiliumResourcesResult>> async_ListCiliumResources(Manager& manager, CallContext ctx,
                                                                                    NetworkingListParams params);

}  // namespace lumavane::cluster::networking
