#include <algorithm>

#include "cluster/manager.hpp"
#include "cluster/reach.hpp"
#include "cluster/rows/list_items.hpp"
#include "kube/clientconfig/client_config.hpp"
#include "kube/protobuf/core.pb.h"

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

// The entries one context's client is built from, so the build can run
// without the lock.
kubeconfig::Config Manager::context_slice_locked(const std::string& name) const {
  const auto& config = rawConfig_.config;
  kubeconfig::Config slice;
  slice.current_context = config.current_context;
  auto context = config.contexts.find(name);
  if (context == config.contexts.end()) return slice;
  slice.contexts.insert(*context);
  if (auto cluster = config.clusters.find(context->second.cluster); cluster != config.clusters.end())
    slice.clusters.insert(*cluster);
  if (auto user = config.auth_infos.find(context->second.user); user != config.auth_infos.end())
    slice.auth_infos.insert(*user);
  return slice;
}

Result<ContextClient> Manager::GetClientForContext(const std::string& requested) {
  // Building a client reads certificate files and sets up TLS; it runs
  // without the lock so that contexts build side by side. When two callers
  // build the same context at once the first to store wins and the other's
  // client is dropped, so each context still has one client. A build that
  // a reload overtook is not stored; the loop builds from the new entries.
  for (;;) {
    std::string name;
    kubeconfig::Config slice;
    std::uint64_t generation = 0;
    {
      std::shared_lock lock(mu_);
      name = resolve(requested);
      if (auto it = clientsets_.find(name); it != clientsets_.end())
        return ContextClient{it->second, restConfigs_.at(name), name};
      slice = context_slice_locked(name);
      generation = clients_generation_;
    }
    auto config = buildRESTConfig(slice, name);
    if (!config) return config.error();
    // Every exchange of the context, its streams' too, is evidence of its reach.
    config->observer = reach_observer(reachability_, name);
    auto client = kube::Client::create(executor_, *config);
    if (!client) return Error::wrap(client.error(), "failed to create kubernetes client");

    std::unique_lock lock(mu_);
    if (generation != clients_generation_) continue;
    auto [it, stored] = clientsets_.emplace(name, *client);
    if (stored) restConfigs_[name] = *config;
    return ContextClient{it->second, restConfigs_.at(name), name};
  }
}

Result<std::shared_ptr<kube::Client>> Manager::stream_client(
    const std::string& requested, std::map<std::string, std::shared_ptr<kube::Client>> Manager::*clients) {
  for (;;) {
    std::string name;
    std::uint64_t generation = 0;
    {
      std::shared_lock lock(mu_);
      name = resolve(requested);
      if (auto it = (this->*clients).find(name); it != (this->*clients).end()) return it->second;
      generation = clients_generation_;
    }
    auto base = GetClientForContext(name);
    if (!base) return base.error();
    auto client = kube::Client::create(executor_, kube::for_long_lived_streams(base->config));
    if (!client) return Error::wrap(client.error(), "failed to create kubernetes client");

    std::unique_lock lock(mu_);
    if (generation != clients_generation_) continue;
    return (this->*clients).emplace(name, *client).first->second;
  }
}

Result<std::shared_ptr<kube::Client>> Manager::GetStreamClientForContext(const std::string& requested) {
  return stream_client(requested, &Manager::streamClients_);
}

Result<std::shared_ptr<kube::Client>> Manager::GetWatcherClientForContext(const std::string& requested) {
  return stream_client(requested, &Manager::watcherClients_);
}

void Manager::SeverContext(const std::string& name) {
  std::vector<std::shared_ptr<kube::Client>> clients;
  {
    std::shared_lock lock(mu_);
    for (const auto* held : {&clientsets_, &streamClients_, &watcherClients_}) {
      if (auto it = held->find(name); it != held->end()) clients.push_back(it->second);
    }
  }
  for (const auto& client : clients) client->transport().sever();
}

asio::awaitable<Result<std::vector<std::string>>> Manager::async_ListNamespaces(CallContext ctx, std::string name) {
  auto client = GetClientForContext(name);
  if (!client) co_return client.error();
  std::vector<std::string> names;
  auto listed = co_await rows::async_list_built_in(
      *client->client, ctx, kube::ResourcePath::core("namespaces"), kube::pb::Namespace::default_instance(),
      [&names](const bj::value& item) {
        const auto* meta = item.is_object() ? item.get_object().if_contains("metadata") : nullptr;
        const auto* n = meta && meta->is_object() ? meta->get_object().if_contains("name") : nullptr;
        if (n && n->is_string()) names.emplace_back(n->get_string());
      },
      namespace_page_size);
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list namespaces");
  std::sort(names.begin(), names.end());
  co_return names;
}

}  // namespace lumavane::cluster
