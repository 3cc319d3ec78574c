#pragma once
// Which handler answers a request, once admit_request let it through.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/message.hpp>

#include "stream/admission.hpp"
#include "stream/answer.hpp"
#include "stream/server_core.hpp"

namespace lumavane::stream {

// Answers one complete request.
boost::asio::awaitable<AfterAnswer> async_route(ServerCore& core, Connection& connection,
                                                const http::request_header<>& req);

}  // namespace lumavane::stream
