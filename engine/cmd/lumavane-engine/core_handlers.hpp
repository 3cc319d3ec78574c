#pragma once
// The engine's own methods, registered before every other: "handshake".

#include "ipc/server.hpp"
#include "stream/stream_server.hpp"

namespace lumavane::engine {

// "handshake" reports the stream server's port (left out while it is not
// serving) and token; both must outlive the server's read loop.
void registerCoreHandlers(ipc::Server& server, const stream::StreamServer& streams);

}  // namespace lumavane::engine
