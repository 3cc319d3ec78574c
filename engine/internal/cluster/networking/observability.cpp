#include "cluster/networking/observability.hpp"

#include <algorithm>

#include "cluster/names.hpp"
#include "cluster/networking/counts.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::networking {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

asio::awaitable<std::int64_t> async_count(kube::Client& client, CallContext ctx, kube::ResourcePath path) {
  kube::ListOptions options;
  options.limit = 1;
  auto list = co_await client.async_list(std::move(ctx), std::move(path), std::move(options));
  co_return list ? listTotalCount(*list) : 0;
}

}  // namespace

bool nodeReady(const bj::value& node) {
  if (const auto* conditions = summary::array_at(node, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      if (summary::string_at(c, {"type"}) == "Ready") return summary::string_at(c, {"status"}) == "True";
    }
  }
  return false;
}

void add_node_facts(const bj::array& nodes, NetworkObservabilityResult& result,
                    std::vector<rows::StringMap>& annotations) {
  bool v4 = false;
  bool v6 = false;
  result.nodeCount = static_cast<std::int64_t>(nodes.size());
  for (const auto& node : nodes) {
    annotations.push_back(rows::string_map_at(node, {"metadata", "annotations"}));
    if (nodeReady(node)) ++result.readyNodeCount;
    std::vector<std::string> ranges;
    if (const auto* cidrs = summary::array_at(node, {"spec", "podCIDRs"})) {
      for (const auto& c : *cidrs) {
        if (const auto* s = c.if_string()) ranges.emplace_back(*s);
      }
    }
    if (auto single = summary::string_at(node, {"spec", "podCIDR"}); !single.empty()) ranges.push_back(single);
    for (const auto& raw : ranges) {
      auto range = trim(raw);
      if (range.empty()) continue;
      (range.find(':') != std::string::npos ? v6 : v4) = true;
      if (std::find(result.podCidrs.begin(), result.podCidrs.end(), range) == result.podCidrs.end()) {
        result.podCidrs.push_back(std::move(range));
      }
    }
  }
  std::sort(result.podCidrs.begin(), result.podCidrs.end());
  if (v4) result.ipFamilies.emplace_back("IPv4");
  if (v6) result.ipFamilies.emplace_back("IPv6");
}

asio::awaitable<Result<NetworkObservabilityResult>> async_GetNetworkObservability(Manager& manager, CallContext ctx,
                                                                                  NetworkObservabilityParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto& api = *client->client;
  NetworkObservabilityResult result;

  std::vector<CniDaemonSetSignal> daemonSets;
  std::vector<CniPodSignal> pods;
  std::vector<rows::StringMap> annotations;

  // Partial evidence from a list that failed half-way is dropped with it.
  auto listed =
      co_await rows::async_list_items(api, ctx, kube::ResourcePath::of("apps", "v1", "daemonsets"),
                                      [&](const bj::value& ds) { daemonSets.push_back(daemonSetSignal(ds)); });
  if (!listed) daemonSets.clear();

  if (auto nodes = co_await api.async_list(ctx, kube::ResourcePath::core("nodes"))) {
    add_node_facts(summary::items_of(&*nodes), result, annotations);
  }

  std::int64_t pod_count = 0;
  std::int64_t running = 0;
  listed = co_await rows::async_list_items(api, ctx, kube::ResourcePath::core("pods"), [&](const bj::value& pod) {
    ++pod_count;
    if (summary::string_at(pod, {"status", "phase"}) == "Running") ++running;
    pods.push_back(cniPodSignalFromPod(pod));
  });
  if (listed) {
    result.podCount = pod_count;
    result.runningPodCount = running;
  } else {
    pods.clear();
  }

  result.cni = detectCNIFromSignals(daemonSets, pods, annotations);
  result.serviceCount = co_await async_count(api, ctx, kube::ResourcePath::core("services"));
  result.networkPolicyCount =
      co_await async_count(api, ctx, kube::ResourcePath::of("networking.k8s.io", "v1", "networkpolicies"));
  result.endpointSliceCount =
      co_await async_count(api, ctx, kube::ResourcePath::of("discovery.k8s.io", "v1", "endpointslices"));
  co_return result;
}

}  // namespace lumavane::cluster::networking
