#pragma once
// The contexts module's repository over the cluster manager.

#include "application/contexts/ports.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::kubernetes {

class ContextsAdapter : public application::contexts::Repository {
 public:
  explicit ContextsAdapter(cluster::Manager& manager) : manager_(&manager) {}

  boost::asio::awaitable<Result<domain::contexts::ListResult>> async_List(CallContext ctx) override;
  // Fails (not found) for a context the configuration does not hold. When
  // the server's list cannot be read, the context's own namespace (or
  // "default") is the one name, and the reason goes with it.
  boost::asio::awaitable<Result<domain::contexts::NamespaceList>> async_ListNamespaces(
      CallContext ctx, std::string contextName) override;
  boost::asio::awaitable<Result<domain::contexts::SwitchResult>> async_Switch(CallContext ctx,
                                                                              std::string contextName) override;

 private:
  cluster::Manager* manager_;  // borrowed; lives until the engine exits
};

std::shared_ptr<ContextsAdapter> NewContextsAdapter(cluster::Manager& manager);

}  // namespace lumavane::kubernetes
