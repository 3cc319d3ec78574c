#pragma once
// "resources.get", "resources.apply", "resources.delete" and
// "resources.capabilities" on the line server.

#include <memory>

#include "application/resources/service.hpp"
#include "ipc/server.hpp"

namespace lumavane::rpc::resources {

void RegisterHandlers(ipc::Server& server, std::shared_ptr<application::resources::Service> service);

}  // namespace lumavane::rpc::resources
