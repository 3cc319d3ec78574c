/*
 * Keeps one discovery result per live client object, so repeated lookups need no new read. The
 * lock is taken only inside find and put, so two concurrent misses may both read, and the later
 * put replaces the earlier entry.
 */
#include "cluster/generic/discovery_cache.hpp"

#include <algorithm>

namespace lumavane::cluster::generic {

namespace asio = boost::asio;

std::shared_ptr<const kube::Discovery> DiscoveryCache::find(const std::shared_ptr<kube::Client>& client) {
  std::lock_guard lock(mu_);
  for (const auto& e : entries_) {
    // The weak pointer of a destroyed client locks to null, so its entry cannot match a live
    // client that reuses the address.
    if (e.client.lock() == client) return e.discovery;
  }
  return nullptr;
}

void DiscoveryCache::put(const std::shared_ptr<kube::Client>& client,
                         std::shared_ptr<const kube::Discovery> discovery) {
  std::lock_guard lock(mu_);
  // Entries of clients the manager dropped go with the next write.
  std::erase_if(entries_, [&](const Entry& e) { return e.client.expired() || e.client.lock() == client; });
  entries_.push_back(Entry{client, std::move(discovery)});
}

asio::awaitable<Result<CachedDiscovery>> DiscoveryCache::async_get(CallContext ctx,
                                                                   std::shared_ptr<kube::Client> client, bool refresh) {
  if (!refresh) {
    if (auto kept = find(client)) co_return CachedDiscovery{std::move(kept), false};
  }
  // The client parameter is held by value in the coroutine frame, which keeps it alive across this
  // suspension.
  auto read = co_await kube::async_discover_all(std::move(ctx), *client);
  if (!read) co_return std::move(read).error();
  auto discovery = std::make_shared<const kube::Discovery>(std::move(*read));
  put(client, discovery);
  co_return CachedDiscovery{std::move(discovery), true};
}

DiscoveryCache& shared_discovery_cache() {
  static DiscoveryCache cache;
  return cache;
}

}  // namespace lumavane::cluster::generic
