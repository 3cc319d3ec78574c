#include "stream/session.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "stream/router.hpp"

namespace lumavane::stream {

namespace asio = boost::asio;

namespace {

// The endpoints take no request body; these only keep a client from making
// the server hold large requests.
constexpr std::uint32_t header_limit = 64 * 1024;
constexpr std::uint64_t body_limit = 64 * 1024;

// A request that is not HTTP earns a 400; a client that went away or was too
// slow earns nothing.
bool is_malformed_request(const boost::system::error_code& ec) {
  if (ec.category() != make_error_code(http::error::end_of_stream).category()) return false;
  return ec != http::error::end_of_stream && ec != http::error::partial_message;
}

}  // namespace

asio::awaitable<void> async_serve_connection(std::shared_ptr<ServerCore> core, RegistryLease lease) {
  const auto& connection = lease.connection();
  boost::beast::flat_buffer buffer;
  while (!core->connections.stopping()) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(header_limit);
    parser.body_limit(body_limit);
    connection->stream.expires_after(core->config.request_read_limit);
    auto [ec, n] = co_await http::async_read(connection->stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (is_malformed_request(ec)) {
        connection->stream.expires_after(core->config.request_read_limit);
        co_await async_write_answer(*connection, bad_request());
      }
      break;
    }
    // Answers, streams above all, have no time limit.
    connection->stream.expires_never();
    connection->busy = true;
    auto next = co_await async_route(*core, *connection, parser.get());
    connection->busy = false;
    if (next == AfterAnswer::close) break;
  }
  connection->close();
  core->memory_release.poke();
}

}  // namespace lumavane::stream
