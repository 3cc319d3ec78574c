#pragma once
// How the operations modules put their methods on the line server: each call
// runs under a fresh deadline of its method's own, and an abrupt failure of
// the module handler becomes a -32603 reply instead of reaching the server.

#include <chrono>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "ipc/handler.hpp"
#include "ipc/server.hpp"

namespace lumavane::rpc {

// A module method: the call context carries the method's deadline.
using Handler = std::function<boost::asio::awaitable<ipc::HandlerReply>(CallContext ctx, std::string params)>;

void Register(ipc::Server& server, std::string method, std::chrono::milliseconds deadline, Handler handler);

}  // namespace lumavane::rpc
