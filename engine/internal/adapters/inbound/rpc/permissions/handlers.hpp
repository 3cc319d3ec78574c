#pragma once
// "access.effective", "access.explain" and "access.currentIdentity" on the
// line server.

#include <memory>

#include "application/permissions/service.hpp"
#include "ipc/server.hpp"

namespace lumavane::rpc::permissions {

void RegisterHandlers(ipc::Server& server, std::shared_ptr<application::permissions::Service> service);

}  // namespace lumavane::rpc::permissions
