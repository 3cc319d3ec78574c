#pragma once
// "clusters.fleetOverview" on the line server.

#include <memory>

#include "application/fleet/service.hpp"
#include "ipc/server.hpp"

namespace lumavane::rpc::fleet {

// A missing service is answered "ENGINE_UNAVAILABLE" on every call.
void RegisterHandlers(ipc::Server& server, std::shared_ptr<application::fleet::Service> service);

}  // namespace lumavane::rpc::fleet
