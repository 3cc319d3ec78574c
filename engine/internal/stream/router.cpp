/*
 * Takes a request through admission and then to the handler for its route, passing that handler's
 * AfterAnswer back to the caller. The local endpoint is fetched first because admission judges the
 * request against it. The coroutine holds its arguments by reference, so they must live until it
 * completes.
 */
#include "stream/router.hpp"

#include "stream/events_stream.hpp"
#include "stream/exec_stream.hpp"
#include "stream/logs_stream.hpp"

namespace lumavane::stream {

namespace asio = boost::asio;

asio::awaitable<AfterAnswer> async_route(ServerCore& core, Connection& connection, const http::request_header<>& req) {
  boost::system::error_code ec;
  const auto local = connection.stream.socket().local_endpoint(ec);
  if (ec)
    co_return co_await async_write_answer(connection, plain_error(req, http::status::forbidden, "host not allowed"));
  auto admission = admit_request(req, local);
  // The refusal is tested before the route, so a refused request never reaches a handler.
  if (admission.refusal) co_return co_await async_write_answer(connection, std::move(*admission.refusal));
  switch (admission.route) {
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
