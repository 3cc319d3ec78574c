#pragma once
// "/api/stream/logs": one container's log as server-sent events, an "init"
// event first, one data event per line, "end" last.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/message.hpp>

#include "stream/answer.hpp"
#include "stream/server_core.hpp"

namespace lumavane::stream {

boost::asio::awaitable<AfterAnswer> handleLogsStream(ServerCore& core, Connection& connection,
                                                     const http::request_header<>& req);

// The client for `context` through the server's cluster access.
Result<std::shared_ptr<kube::StreamClient>> stream_client_for(ServerCore& core, const std::string& context,
                                                              const boost::asio::any_io_executor& executor);

}  // namespace lumavane::stream
