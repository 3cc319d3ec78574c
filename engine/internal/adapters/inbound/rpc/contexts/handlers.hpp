#pragma once
// "clusters.listContexts", "clusters.switchContext" and
// "clusters.listNamespaces" on the line server.

#include <memory>

#include "application/contexts/service.hpp"
#include "ipc/server.hpp"

namespace lumavane::rpc::contexts {

void RegisterHandlers(ipc::Server& server, std::shared_ptr<application::contexts::Service> service);

}  // namespace lumavane::rpc::contexts
