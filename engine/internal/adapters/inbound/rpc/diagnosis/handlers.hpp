#pragma once
// "pods.diagnose" on the line server.

#include <memory>

#include "application/diagnosis/service.hpp"
#include "ipc/server.hpp"

namespace lumavane::rpc::diagnosis {

void RegisterHandlers(ipc::Server& server, std::shared_ptr<application::diagnosis::Service> service);

}  // namespace lumavane::rpc::diagnosis
