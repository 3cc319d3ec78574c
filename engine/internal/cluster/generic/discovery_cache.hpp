#pragma once
// The API discovery of each context's client, read once and kept until the
// caller asks for a fresh read. Keyed by the client object: the manager
// builds a new client when a context's configuration changes, so an entry
// never outlives the configuration it was read with.

#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"
#include "kube/rest/discovery.hpp"

namespace lumavane::cluster::generic {

struct CachedDiscovery {
  std::shared_ptr<const kube::Discovery> discovery;
  bool fresh = false;  // read by this call, not taken from the cache
};

class DiscoveryCache {
 public:
  // The kept discovery of `client`, or a new read when there is none or
  // `refresh` is set. A failed read is not kept.
  boost::asio::awaitable<Result<CachedDiscovery>> async_get(CallContext ctx, std::shared_ptr<kube::Client> client,
                                                            bool refresh);

 private:
  struct Entry {
    std::weak_ptr<kube::Client> client;
    std::shared_ptr<const kube::Discovery> discovery;
  };
  std::shared_ptr<const kube::Discovery> find(const std::shared_ptr<kube::Client>& client);
  void put(const std::shared_ptr<kube::Client>& client, std::shared_ptr<const kube::Discovery> discovery);

  std::mutex mu_;  // guards entries_; never held across a suspension
  std::vector<Entry> entries_;
};

// The engine's one cache, shared by every generic-resource operation.
DiscoveryCache& shared_discovery_cache();

}  // namespace lumavane::cluster::generic
