#pragma once
// The two cluster methods that talk to a cluster: "clusters.diagnose" (the
// four-stage connection test, 10 s for the stages) and "clusters.overview"
// (the cached overview, 16 s). Both fill an empty context name with the
// current context and run under a fresh deadline of their own.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "cluster/manager.hpp"
#include "diagnostics/runner.hpp"
#include "ipc/handler.hpp"
#include "ipc/server.hpp"

namespace lumavane::engine {

boost::asio::awaitable<ipc::HandlerReply> clusterDiagnose(ipc::Server& server, cluster::Manager& manager,
                                                          const diagnostics::Runner& runner, std::string params);
boost::asio::awaitable<ipc::HandlerReply> clusterOverview(cluster::Manager& manager, std::string params);

}  // namespace lumavane::engine
