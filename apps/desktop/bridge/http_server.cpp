/*
 * Serves each connection with its own coroutine: serve accepts, session reads and answers requests
 * in a loop, and handle_request chooses the answer. Both the Host and the Origin check come before
 * the path is looked at. "/api/rpc" then goes to the engine through the supervisor, and other
 * paths are looked up in the folder. Sessions hold the ServerContext by reference, so it must
 * outlive them.
 */
#include "http_server.hpp"

#include "lib/app_config.hpp"
#include "loopback_guard.hpp"
#include "rpc_exchange.hpp"

#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <chrono>

namespace lumavane::bridge {

namespace beast = boost::beast;
using namespace std::chrono_literals;

namespace {

// A larger body makes the read fail, and the session then closes the connection without an answer.
constexpr std::size_t body_limit = 16 * 1024 * 1024;
// Set anew for each read and each write, so an idle kept-alive connection ends after 30 seconds.
// Waiting for the engine does not count, as no stream operation is pending then.
constexpr auto io_limit = 30s;

Response text_response(const Request& request, http::status status, std::string_view text) {
  Response response{status, request.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = text;
  return response;
}

Response json_response(const Request& request, RpcAnswer answer) {
  Response response{static_cast<http::status>(answer.status), request.version()};
  response.set(http::field::content_type, "application/json");
  response.set(http::field::cache_control, "no-store");
  response.body() = std::move(answer.body);
  return response;
}

// Without a "?" or "#" the search gives npos and substr keeps the whole target. The result is a
// view into the target, so the request must outlive it.
std::string_view path_of(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

// Refuses a wrong method with 405, a wrong type with 415 and an unusable body with 400, in that
// order, before the engine is asked. A failed engine call comes back as a value and is turned into
// an answer too.
asio::awaitable<Response> forward_rpc(const Request& request, const ServerContext& context) {
  if (request.method() != http::verb::post) {
    Response response = text_response(request, http::status::method_not_allowed, "POST only");
    response.set(http::field::allow, "POST");
    co_return response;
  }
  // A page of another site cannot send this type without a preflight, which is refused.
  const std::string_view type(request[http::field::content_type]);
  // A prefix match, so "application/json; charset=utf-8" passes as well.
  if (!type.starts_with("application/json"))
    co_return text_response(request, http::status::unsupported_media_type, "Content-Type must be application/json");

  auto parsed = parse_rpc_body(request.body());
  if (auto* refused = std::get_if<RpcAnswer>(&parsed)) co_return json_response(request, *refused);
  // This refers into parsed, which stays in the coroutine's frame while the engine call is
  // awaited.
  auto& call = std::get<RpcCall>(parsed);
  auto outcome = co_await context.supervisor.async_send_request(call.method, call.params, asio::use_awaitable);
  co_return json_response(request, outcome ? answer_result(std::move(*outcome)) : answer_failure(outcome.error().text));
}

asio::awaitable<void> session(asio::ip::tcp::socket socket, const ServerContext& context) {
  beast::tcp_stream stream(std::move(socket));
  // Kept outside the loop because one read may take in the start of the next request, which the
  // next read must find here.
  beast::flat_buffer buffer;
  for (;;) {
    // A parser takes a single message, so each request needs a new one.
    http::request_parser<http::string_body> parser;
    parser.body_limit(body_limit);
    stream.expires_after(io_limit);
    auto [read_error, read_bytes] =
        co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    if (read_error) break;  // closed by the peer, timed out, or unreadable
    Request request = parser.release();
    Response response = co_await handle_request(request, context);
    // Must be set before the write: it shapes the answer's headers, and the check after the write
    // reads it to go on or close.
    response.keep_alive(request.keep_alive());
    // A HEAD answer carries the length of the body it leaves out.
    if (request.method() != http::verb::head) response.prepare_payload();
    stream.expires_after(io_limit);
    auto [write_error, written] = co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
    if (write_error || !response.keep_alive()) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace

Response serve_file(const Request& request, const StaticFolder& folder) {
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    Response response = text_response(request, http::status::method_not_allowed, "GET only");
    response.set(http::field::allow, "GET, HEAD");
    return response;
  }
  // The query is cut off before decoding, so an encoded "%3F" stays part of the file name.
  const std::string path = framework::percent_decode(path_of(request.target()));
  const framework::EmbeddedFile* file = framework::find_asset(folder.files(), path.empty() ? "/" : path);
  if (!file) return text_response(request, http::status::not_found, "not found");
  auto body = framework::decompress(*file);
  if (!body) return text_response(request, http::status::internal_server_error, "corrupt file");

  Response response{http::status::ok, request.version()};
  response.set(http::field::content_type, file->mime);
  response.set(http::field::cache_control, "no-cache");
  response.set("X-Content-Type-Options", "nosniff");
  if (file->mime.starts_with("text/html"))
    response.set("Content-Security-Policy", shell::production_csp(file->script_hashes));
  response.body() = std::move(*body);
  if (request.method() == http::verb::head) {
    // The length has to be taken before the body is cleared.
    response.content_length(response.body().size());
    response.body().clear();
  }
  return response;
}

asio::awaitable<Response> handle_request(const Request& request, const ServerContext& context) {
  if (!is_loopback_host(std::string_view(request[http::field::host]), context.port))
    co_return text_response(request, http::status::forbidden, "forbidden host");
  // find tells a missing header from an empty one, which operator[] cannot do since it gives an
  // empty value for both.
  const auto origin = request.find(http::field::origin);
  const bool has_origin = origin != request.end();
  if (!is_allowed_origin(has_origin ? std::string_view(origin->value()) : std::string_view{}, has_origin, context.port))
    co_return text_response(request, http::status::forbidden, "forbidden origin");

  if (path_of(request.target()) == "/api/rpc") co_return co_await forward_rpc(request, context);
  co_return serve_file(request, context.folder);
}

asio::awaitable<void> serve(asio::ip::tcp::acceptor& acceptor, const ServerContext& context) {
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    // Closing the acceptor ends a pending accept with operation_aborted. The is_open check covers
    // a close that happens while another result is already on its way.
    if (error == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (error) {
      spdlog::warn("accept failed: {}", error.message());
      continue;
    }
    // detached drops an exception that leaves a session, so it ends that connection and not the
    // accept loop.
    asio::co_spawn(acceptor.get_executor(), session(std::move(socket), context), asio::detached);
  }
}

}  // namespace lumavane::bridge
