#include "cluster/networking/cilium.hpp"

#include <chrono>

#include "cluster/networking/relay_port.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::networking {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

std::int64_t list_size_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  const auto* a = summary::array_at(v, path);
  return a ? static_cast<std::int64_t>(a->size()) : 0;
}

std::string enforcing(const bj::value& v, std::initializer_list<std::string_view> path) {
  const auto* flag = summary::field(v, path);
  return flag && flag->is_bool() && flag->as_bool() ? "Enforcing" : "Off";
}

// The tag of an image reference whose last ":" follows its last "/".
std::optional<std::string> image_tag(const std::string& image) {
  auto colon = image.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  auto slash = image.rfind('/');
  if (slash != std::string::npos && colon < slash) return std::nullopt;
  return image.substr(colon + 1);
}

kube::ResourcePath cilium_path(std::string_view resource, const std::string& ns) {
  return kube::ResourcePath::of(std::string(kCiliumGroup), std::string(kCiliumVersion), std::string(resource)).in(ns);
}

}  // namespace

std::string formatStringMapSelector(const rows::StringMap& selector) {
  std::string out;
  for (const auto& [k, v] : selector) {
    if (!out.empty()) out += ',';
    out += k + "=" + v;
  }
  return out;
}

CiliumNetworkPolicySummary convertCiliumNetworkPolicy(const bj::value& policy, kube::TimePoint now) {
  CiliumNetworkPolicySummary s;
  s.meta = rows::object_meta(policy, now, rows::UnsetCreation::empty);
  auto labels = rows::string_map_at(policy, {"spec", "endpointSelector", "matchLabels"});
  s.endpointSelector = labels.empty() ? std::string("all endpoints") : formatStringMapSelector(labels);
  s.ingressRules = list_size_at(policy, {"spec", "ingress"});
  s.egressRules = list_size_at(policy, {"spec", "egress"});
  s.status = s.ingressRules + s.egressRules >= 1 ? "Enforcing" : "No Rules";
  return s;
}

CiliumEndpointSummary convertCiliumEndpoint(const bj::value& endpoint, kube::TimePoint now) {
  CiliumEndpointSummary s;
  auto meta = rows::object_meta(endpoint, now, rows::UnsetCreation::empty);
  s.meta.name = std::move(meta.name);
  s.meta.ns = std::move(meta.ns);
  s.meta.age = std::move(meta.age);
  s.meta.creationTimestamp = std::move(meta.creationTimestamp);
  auto pod = summary::string_at(endpoint, {"status", "external-identifiers", "pod-name"});
  if (pod.empty()) pod = s.meta.name;
  if (auto slash = pod.rfind('/'); slash != std::string::npos) pod = pod.substr(slash + 1);
  s.podName = std::move(pod);
  if (const auto* id = summary::field(endpoint, {"status", "identity", "id"});
      id && (id->is_int64() || id->is_uint64())) {
    s.identityId = id->is_int64() ? id->as_int64() : static_cast<std::int64_t>(id->as_uint64());
  }
  s.state = summary::string_at(endpoint, {"status", "state"});
  if (const auto* addressing = summary::array_at(endpoint, {"status", "networking", "addressing"})) {
    for (const auto& a : *addressing) {
      if (!a.is_object()) continue;
      if (auto v4 = summary::string_at(a, {"ipv4"}); !v4.empty()) s.ipv4 = std::move(v4);
      if (auto v6 = summary::string_at(a, {"ipv6"}); !v6.empty()) s.ipv6 = std::move(v6);
    }
  }
  s.ingressPolicy = enforcing(endpoint, {"status", "policy", "ingress", "enforcing"});
  s.egressPolicy = enforcing(endpoint, {"status", "policy", "egress", "enforcing"});
  return s;
}

std::string ciliumVersionFromPod(const bj::value& pod) {
  const auto* containers = summary::array_at(pod, {"spec", "containers"});
  if (!containers || containers->empty()) return {};
  for (const auto& c : *containers) {
    auto name = summary::string_at(c, {"name"});
    if (name == "cilium-agent" || name == "cilium") {
      auto image = summary::string_at(c, {"image"});
      return image_tag(image).value_or(image);
    }
  }
  return image_tag(summary::string_at((*containers)[0], {"image"})).value_or("");
}

asio::awaitable<CiliumStatus> async_detectCiliumStatus(CallContext ctx, kube::Client& client, bool installed,
                                                       std::int64_t policyCount, std::int64_t endpointCount) {
  CiliumStatus status;
  status.installed = installed;
  status.networkPolicyCount = policyCount;
  status.endpointCount = endpointCount;
  kube::ListOptions options;
  options.label_selector = "k8s-app=cilium";
  auto agents = co_await client.async_list(ctx, kube::ResourcePath::core("pods").in("kube-system"), std::move(options));
  if (agents) {
    const auto& items = summary::items_of(&*agents);
    if (!items.empty()) {
      status.installed = true;
      status.version = ciliumVersionFromPod(items[0]);
    }
  }
  if (!status.installed) {
    status.message = "Cilium CRDs and agent pods were not detected.";
    co_return status;
  }
  auto relay =
      co_await client.async_get(ctx, kube::ResourcePath::core("services").in("kube-system").named("hubble-relay"));
  if (!relay) {
    status.message = "Cilium is installed but the hubble-relay Service was not found.";
    co_return status;
  }
  status.hubbleAvailable = true;
  status.hubbleRelayService = "kube-system/hubble-relay";
  if (auto port = hubbleRelayPort(*relay); port != 0) status.hubbleRelayPort = port;
  co_return status;
}

asio::awaitable<Result<ListCiliumResourcesResult>> async_ListCiliumResources(Manager& manager, CallContext ctx,
                                                                             NetworkingListParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto& api = *client->client;
  const auto ns = rows::list_namespace(std::move(params.ns));
  const auto now = std::chrono::system_clock::now();
  ListCiliumResourcesResult result;

  auto policies = co_await rows::async_list_items(api, ctx, cilium_path(kCiliumPolicies, ns), [&](const bj::value& p) {
    result.policies.push_back(convertCiliumNetworkPolicy(p, now));
  });
  if (!policies) result.policies.clear();
  auto endpoints = co_await rows::async_list_items(
      api, ctx, cilium_path(kCiliumEndpoints, ns),
      [&](const bj::value& e) { result.endpoints.push_back(convertCiliumEndpoint(e, now)); });
  if (!endpoints) result.endpoints.clear();
  rows::sort_by_namespace_and_name(result.policies);
  rows::sort_by_namespace_and_name(result.endpoints);

  const bool installed = static_cast<bool>(policies) || static_cast<bool>(endpoints);
  result.status =
      co_await async_detectCiliumStatus(ctx, api, installed, static_cast<std::int64_t>(result.policies.size()),
                                        static_cast<std::int64_t>(result.endpoints.size()));
  co_return result;
}

}  // namespace lumavane::cluster::networking
