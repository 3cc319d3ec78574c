#pragma once
// "networking.observability": the cluster's CNI plugin, node and pod
// counts, the networking object counts, and the nodes' pod address ranges
// and IP families. The pod and object counts are of one namespace when the
// params name one ("" or "all" for every namespace); nodes are always the
// cluster's. A count whose list failed is named in `unread` with its reason
// and is no count (its member stays 0); a kind the server does not serve
// counts 0. Only the client look-up fails the call.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/networking/cni_detection.hpp"
#include "cluster/summary/unread.hpp"
#include "errors/result.hpp"
#include "json/decode.hpp"

namespace lumavane::cluster::networking {

struct NetworkObservabilityParams {
  std::string contextName;
  std::string ns;

  template <class V>
  static void members(V& v, NetworkObservabilityParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
  }
  template <class C>
  static void checks(C& c, const NetworkObservabilityParams& p) {
    c.bounded("contextName", p.contextName);
  }
};

struct NetworkObservabilityResult {
  CNIInfo cni;
  std::int64_t nodeCount = 0;
  std::int64_t readyNodeCount = 0;
  std::int64_t podCount = 0;
  std::int64_t runningPodCount = 0;
  std::int64_t serviceCount = 0;
  std::int64_t networkPolicyCount = 0;
  std::int64_t endpointSliceCount = 0;
  std::vector<std::string> podCidrs;
  std::vector<std::string> ipFamilies;
  // "nodes", "pods", "services", "networkPolicies", "endpointSlices".
  std::vector<summary::UnreadPart> unread;

  template <class V>
  static void members(V& v, NetworkObservabilityResult& r) {
    v("cni", r.cni);
    v("nodeCount", r.nodeCount);
    v("readyNodeCount", r.readyNodeCount);
    v("podCount", r.podCount);
    v("runningPodCount", r.runningPodCount);
    v("serviceCount", r.serviceCount);
    v("networkPolicyCount", r.networkPolicyCount);
    v("endpointSliceCount", r.endpointSliceCount);
    v("podCidrs", r.podCidrs);
    v("ipFamilies", r.ipFamilies);
    v("unread", r.unread, json::omit_empty);
  }
};

// The first "Ready" condition decides.
bool nodeReady(const boost::json::value& node);

// The node part of the result: counts, ranges and families, and each
// node's annotations as evidence.
void add_node_facts(const boost::json::array& nodes, NetworkObservabilityResult& result,
                    std::vector<rows::StringMap>& annotations);

boost::asio::awaitable<Result<NetworkObservabilityResult>> async_GetNetworkObservability(
    Manager& manager, CallContext ctx, NetworkObservabilityParams params);

}  // namespace lumavane::cluster::networking
