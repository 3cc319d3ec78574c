#pragma once
// The bridge's HTTP side: the exported files and "/api/rpc" on one loopback
// port, each connection a coroutine on the supervisor's io_context.

#include "static_folder.hpp"
#include "supervisor/supervisor.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace lumavane::bridge {

namespace asio = boost::asio;
namespace http = boost::beast::http;

struct ServerContext {
  const StaticFolder& folder;
  supervisor::Supervisor supervisor;
  unsigned short port;
};

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// The answer to one request (the only part that waits is the engine call).
asio::awaitable<Response> handle_request(const Request& request, const ServerContext& context);

// Accepts connections until the acceptor is closed.
asio::awaitable<void> serve(asio::ip::tcp::acceptor& acceptor, const ServerContext& context);

// The answer for a file request, without I/O.
Response serve_file(const Request& request, const StaticFolder& folder);

}  // namespace lumavane::bridge
