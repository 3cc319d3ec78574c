#pragma once
// "/api/stream/exec": an interactive terminal in a container over a
// WebSocket. The shells of a fixed list are tried in turn while the
// runtime answers that the shell is missing; when none exists the client
// gets the minimal-image help and a "distroless_detected" event.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/message.hpp>

#include "stream/answer.hpp"
#include "stream/server_core.hpp"

namespace lumavane::stream {

boost::asio::awaitable<AfterAnswer> handleExecWS(ServerCore& core, Connection& connection,
                                                 const http::request_header<>& req);

}  // namespace lumavane::stream
