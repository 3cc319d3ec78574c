#pragma once
// Which handler answers a request: exact paths, any method.

#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/message.hpp>

#include "stream/answer.hpp"
#include "stream/server_core.hpp"

namespace lumavane::stream {

enum class Route { health, events, logs, exec, not_found };

Route route_for(std::string_view path);

// Answers one complete request.
boost::asio::awaitable<AfterAnswer> async_route(ServerCore& core, Connection& connection,
                                                const http::request_header<>& req);

}  // namespace lumavane::stream
