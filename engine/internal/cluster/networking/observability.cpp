/*
 * Builds one network picture of a cluster from list calls that are awaited one after another:
 * DaemonSets, nodes, pods, then three object counts. The first three also leave evidence in local
 * vectors, which the CNI detection reads once they are done. Nodes, pods and the counts write into
 * one shared result, and a failure there becomes an unread entry while the remaining calls still
 * run. A failed DaemonSet list only removes its evidence and is not reported.
 */
#include "cluster/networking/observability.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "cluster/names.hpp"
#include "cluster/networking/counts.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/rows/pod_batches.hpp"
#include "cluster/rows/row_fields.hpp"
#include "cluster/summary/fields.hpp"
#include "cluster/unread.hpp"
#include "kube/protobuf/apps.pb.h"
#include "kube/rest/api_status.hpp"

namespace lumavane::cluster::networking {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

// A part whose list failed is no count: it is named unread with the
// reason, except a kind the server does not serve, which has no objects.
void count_failed(NetworkObservabilityResult& result, std::string_view name, const Error& e) {
  if (!kube::is_not_found(e)) result.unread.push_back(unread_part(std::string(name), e));
}

// A counted part: the wire name, the result's member and where the kind lives.
struct CountedPart {
  std::string_view name;
  // A pointer to member, so one routine can fill whichever count the table row names.
  std::int64_t NetworkObservabilityResult::*field;
  // Empty for the core group, where Services live.
  std::string_view group;
  std::string_view resource;
};

// Table order is also the order of the requests and of their unread entries. The version is not
// part of a row: the count routine asks for v1 for each of them.
constexpr std::array<CountedPart, 3> kCountedParts = {{
    {"services", &NetworkObservabilityResult::serviceCount, "", "services"},
    {"networkPolicies", &NetworkObservabilityResult::networkPolicyCount, "networking.k8s.io", "networkpolicies"},
    {"endpointSlices", &NetworkObservabilityResult::endpointSliceCount, "discovery.k8s.io", "endpointslices"},
}};

// Takes the part, namespace and result by reference, so they must outlive the suspended coroutine.
// The caller awaits it at once, which keeps its locals alive.
asio::awaitable<void> async_count(kube::Client& client, CallContext ctx, const CountedPart& part, const std::string& ns,
                                  NetworkObservabilityResult& result) {
  kube::ListOptions options;
  // One item is enough, because the server reports how many remain: 1 returned and 249 remaining
  // make 250 without fetching the rest.
  options.limit = 1;
  auto path = kube::ResourcePath::of(std::string(part.group), "v1", std::string(part.resource)).in(ns);
  auto list = co_await client.async_list(std::move(ctx), std::move(path), std::move(options));
  if (list) {
    result.*part.field = listTotalCount(*list);
  } else {
    count_failed(result, part.name, list.error());
  }
}

}  // namespace

// Only the text True passes; a status of Unknown, or a node without conditions, is not ready.
bool nodeReady(const bj::value& node) {
  if (const auto* conditions = summary::array_at(node, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      if (summary::string_at(c, {"type"}) == "Ready") return summary::string_at(c, {"status"}) == "True";
    }
  }
  return false;
}

// Expects a fresh result: nodeCount is assigned, but the ready count, ranges and families are
// added to what is already there.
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
    // Kubernetes normally repeats the first podCIDRs entry here, and the duplicate check below
    // absorbs it. A node with only this field still contributes its range.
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
  // Refers into the client held by this coroutine's frame, so it stays valid across the awaits
  // below.
  auto& api = *client->client;
  NetworkObservabilityResult result;

  std::vector<CniDaemonSetSignal> daemonSets;
  std::vector<CniPodSignal> pods;
  std::vector<rows::StringMap> annotations;

  // Partial evidence from a list that failed half-way is dropped with it.
  rows::ItemFn add_daemon_set = [&](const bj::value& ds) { daemonSets.push_back(daemonSetSignal(ds)); };
  // No namespace is applied, so DaemonSets from the whole cluster serve as evidence even when the
  // pods are limited to one namespace.
  auto listed = co_await rows::async_list_built_in(api, ctx, kube::ResourcePath::of("apps", "v1", "daemonsets"),
                                                   kube::pb::DaemonSet::default_instance(), add_daemon_set);
  if (!listed) daemonSets.clear();

  kube::ListOptions all;
  auto nodes = co_await rows::async_list_built_in_value(api, ctx, kube::ResourcePath::core("nodes"),
                                                        kube::pb::Node::default_instance(), all);
  if (nodes) {
    add_node_facts(summary::items_of(&*nodes), result, annotations);
  } else {
    count_failed(result, "nodes", nodes.error());
  }
  const auto ns = rows::list_namespace(std::move(params.ns));

  // Every pod of the scope: read on the decode threads, a batch at a time.
  struct PodSignals {
    std::int64_t running = 0;
    std::vector<CniPodSignal> pods;
  };
  // Captures nothing and writes only to the batch it is given, so decode threads share no state
  // through it. Keep it that way: the result and the outer pod list are touched only in the merge
  // below.
  std::function<void(const kube::pb::Pod&, PodSignals&)> add_pod = [](const kube::pb::Pod& pod, PodSignals& out) {
    if (pod.status().phase() == "Running") ++out.running;
    out.pods.push_back(cniPodSignalFromPod(pod));
  };
  auto pod_path = kube::ResourcePath::core("pods").in(ns);
  auto signals = co_await rows::async_list_pods_in_batches(api, ctx, std::move(pod_path), std::move(add_pod));
  if (signals) {
    for (auto& batch : *signals) {
      // Each pod adds exactly one signal, so the batch size is its pod count.
      result.podCount += static_cast<std::int64_t>(batch.pods.size());
      result.runningPodCount += batch.running;
      std::move(batch.pods.begin(), batch.pods.end(), std::back_inserter(pods));
    }
  } else {
    count_failed(result, "pods", signals.error());
  }

  // Must follow all three evidence lists; one that failed simply contributes an empty vector.
  result.cni = detectCNIFromSignals(daemonSets, pods, annotations);
  for (const auto& part : kCountedParts) co_await async_count(api, ctx, part, ns, result);
  co_return result;
}

}  // namespace lumavane::cluster::networking
