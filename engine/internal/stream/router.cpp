#include "stream/router.hpp"

#include <boost/url/parse.hpp>

#include "stream/events_stream.hpp"
#include "stream/exec_stream.hpp"
#include "stream/host_check.hpp"
#include "stream/logs_stream.hpp"

namespace lumavane::stream {

namespace asio = boost::asio;

Route route_for(std::string_view path) {
  if (path == "/healthz") return Route::health;
  if (path == "/api/stream/events") return Route::events;
  if (path == "/api/stream/logs") return Route::logs;
  if (path == "/api/stream/exec") return Route::exec;
  return Route::not_found;
}

asio::awaitable<AfterAnswer> async_route(ServerCore& core, Connection& connection, const http::request_header<>& req) {
  auto url = boost::urls::parse_uri_reference(req.target());
  if (!url) co_return co_await async_write_answer(connection, bad_request());
  boost::system::error_code ec;
  const auto local = connection.stream.socket().local_endpoint(ec);
  if (ec || !hostAllowed(req[http::field::host], local)) {
    co_return co_await async_write_answer(connection, plain_error(req, http::status::forbidden, "host not allowed"));
  }
  switch (route_for(url->path())) {
    case Route::health:
      co_return co_await async_write_answer(connection, health_ok(req));
    case Route::events:
      co_return co_await handleEventsStream(core, connection, req);
    case Route::logs:
      co_return co_await handleLogsStream(core, connection, req);
    case Route::exec:
      co_return co_await handleExecWS(core, connection, req);
    case Route::not_found:
      break;
  }
  co_return co_await async_write_answer(connection, not_found(req));
}

}  // namespace lumavane::stream
