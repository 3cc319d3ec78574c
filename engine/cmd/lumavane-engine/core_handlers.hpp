#pragma once
// The engine's own methods, registered before every other: "handshake".

#include "ipc/server.hpp"

namespace lumavane::engine {

void registerCoreHandlers(ipc::Server& server);

}  // namespace lumavane::engine
