#pragma once
// "/api/stream/events": the notification stream as server-sent events.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/message.hpp>

#include "stream/answer.hpp"
#include "stream/server_core.hpp"

namespace lumavane::stream {

// CORS headers, preflight, token, then the stream until the client goes
// away: "connected" first, every broadcast event, a heartbeat comment each
// heartbeat interval.
boost::asio::awaitable<AfterAnswer> handleEventsStream(ServerCore& core, Connection& connection,
                                                       const http::request_header<>& req);

}  // namespace lumavane::stream
