#pragma once
// The task of one accepted connection: read a request, answer it, and read
// the next one while the client keeps the connection alive.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "stream/server_core.hpp"

namespace lumavane::stream {

// Runs on the connection's strand until the connection closes.
boost::asio::awaitable<void> async_serve_connection(std::shared_ptr<ServerCore> core, RegistryLease lease);

}  // namespace lumavane::stream
