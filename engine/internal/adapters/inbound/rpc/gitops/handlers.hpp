#pragma once
// "gitops.scan" on the line server.

#include <memory>

#include "application/gitops/service.hpp"
#include "ipc/server.hpp"

namespace lumavane::rpc::gitops {

// A missing service is answered "ENGINE_UNAVAILABLE" on every call.
void RegisterHandlers(ipc::Server& server, std::shared_ptr<application::gitops::Service> service);

}  // namespace lumavane::rpc::gitops
