#pragma once
// What the fleet service needs from outside: the kubeconfig contexts and the
// overview of one of them.

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "domain/fleet/types.hpp"
#include "errors/result.hpp"

namespace lumavane::application::fleet {

namespace domain = lumavane::domain::fleet;

class ContextRepository {
 public:
  virtual ~ContextRepository() = default;
  // By context name, ascending.
  virtual boost::asio::awaitable<Result<std::vector<shared::ClusterContext>>> async_ListContexts(CallContext ctx) = 0;
};

class OverviewReader {
 public:
  virtual ~OverviewReader() = default;
  // The whole cluster's figures; none when the cluster answered without any.
  virtual boost::asio::awaitable<Result<std::optional<domain::Overview>>> async_ReadOverview(
      CallContext ctx, std::string contextName) = 0;
  // The UID of the cluster's kube-system namespace, which names the cluster
  // however it is reached; "" when the identity may not read it.
  virtual boost::asio::awaitable<Result<std::string>> async_ReadClusterUID(CallContext ctx,
                                                                           std::string contextName) = 0;
};

}  // namespace lumavane::application::fleet
