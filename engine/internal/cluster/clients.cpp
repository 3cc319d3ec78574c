#include <algorithm>

#include "cluster/manager.hpp"
#include "kube/clientconfig/client_config.hpp"

namespace lumavane::cluster {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

constexpr std::int64_t namespace_page_size = 200;

// The transport configuration of a context with the engine's per-client
// limits (10 s per request, 50 per second, bursts of 100).
Result<kube::TransportConfig> buildRESTConfig(const kubeconfig::Config& config, const std::string& name) {
  auto transport = kube::transport_config_for_context(config, name);
  if (!transport) return Error::wrap(transport.error(), "failed to build rest config for context '" + name + "'");
  transport->request_timeout = kube::kContextRequestTimeout;
  transport->qps = kube::kContextQps;
  transport->burst = kube::kContextBurst;
  return transport;
}

}  // namespace

Result<ContextClient> Manager::client_locked(const std::string& requested) {
  const std::string name = resolve(requested);
  if (auto it = clientsets_.find(name); it != clientsets_.end()) {
    return ContextClient{it->second, restConfigs_[name], name};
  }
  auto config = buildRESTConfig(rawConfig_.config, name);
  if (!config) return config.error();
  auto client = kube::Client::create(executor_, *config);
  if (!client) return Error::wrap(client.error(), "failed to create kubernetes client");
  clientsets_[name] = *client;
  restConfigs_[name] = *config;
  return ContextClient{*client, std::move(*config), name};
}

Result<ContextClient> Manager::GetClientForContext(const std::string& name) {
  // Exclusive for the whole look-up, so a context's client is built once.
  std::unique_lock lock(mu_);
  return client_locked(name);
}

Result<std::shared_ptr<kube::Client>> Manager::GetStreamClientForContext(const std::string& requested) {
  std::unique_lock lock(mu_);
  const std::string name = resolve(requested);
  if (auto it = streamClients_.find(name); it != streamClients_.end()) return it->second;
  auto base = client_locked(name);
  if (!base) return base.error();
  auto client = kube::Client::create(executor_, kube::for_long_lived_streams(base->config));
  if (!client) return Error::wrap(client.error(), "failed to create kubernetes client");
  streamClients_[name] = *client;
  return *client;
}

asio::awaitable<Result<std::vector<std::string>>> Manager::async_ListNamespaces(CallContext ctx, std::string name) {
  auto client = GetClientForContext(name);
  if (!client) co_return client.error();
  std::vector<std::string> names;
  kube::ListOptions options;
  options.limit = namespace_page_size;
  for (;;) {
    auto page = co_await client->client->async_list(ctx, kube::ResourcePath::core("namespaces"), options);
    if (!page) co_return Error::wrap(page.error(), "failed to list namespaces");
    const auto* obj = page->if_object();
    if (const auto* items = obj ? obj->if_contains("items") : nullptr; items && items->is_array()) {
      for (const auto& item : items->get_array()) {
        const auto* meta = item.is_object() ? item.get_object().if_contains("metadata") : nullptr;
        const auto* n = meta && meta->is_object() ? meta->get_object().if_contains("name") : nullptr;
        if (n && n->is_string()) names.emplace_back(n->get_string());
      }
    }
    std::string next;
    const auto* meta = obj ? obj->if_contains("metadata") : nullptr;
    if (const auto* c = meta && meta->is_object() ? meta->get_object().if_contains("continue") : nullptr;
        c && c->is_string()) {
      next = std::string(c->get_string());
    }
    if (next.empty()) break;
    options.continue_token = std::move(next);
  }
  std::sort(names.begin(), names.end());
  co_return names;
}

}  // namespace lumavane::cluster
