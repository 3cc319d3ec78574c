#include "stream/logs_stream.hpp"

#include <fmt/format.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "kube/rest/server_messages.hpp"
#include "stream/allowed_origins.hpp"
#include "stream/authorize.hpp"
#include "stream/cors.hpp"
#include "stream/event_writer.hpp"
#include "stream/log_relay.hpp"
#include "stream/log_request.hpp"
#include "stream/sse_framing.hpp"

namespace lumavane::stream {

namespace asio = boost::asio;

namespace {

// Opens the log under `life`, which the stream keeps; the open alone is
// bounded by `limit`, after which `life` is cancelled.
asio::awaitable<Result<kube::LogStream>> open_log(kube::StreamClient& client, const LogStreamRequest& request,
                                                  CallContext life, StreamServerConfig::Duration limit) {
  auto timed_out = std::make_shared<bool>(false);
  asio::steady_timer watchdog(co_await asio::this_coro::executor, limit);
  watchdog.async_wait([timed_out, life](const boost::system::error_code& ec) {
    if (ec) return;
    *timed_out = true;
    life.cancel();
  });
  auto opened =
      co_await kube::LogStream::async_open(life, client, request.namespace_name, request.pod, request.log_options());
  watchdog.cancel();
  if (!opened && *timed_out) co_return deadline_exceeded_error();
  co_return opened;
}

}  // namespace

Result<std::shared_ptr<kube::StreamClient>> stream_client_for(ServerCore& core, const std::string& context,
                                                              const asio::any_io_executor& executor) {
  if (!core.clusters) return Error("no cluster access configured");
  return core.clusters->stream_client(context, executor);
}

asio::awaitable<AfterAnswer> handleLogsStream(ServerCore& core, Connection& connection,
                                              const http::request_header<>& req) {
  http::response_header<> head;
  setCORSHeaders(head, req);
  if (auto preflight = answer_preflight(req, head)) {
    co_return co_await async_write_answer(connection, std::move(*preflight));
  }
  auto fail = [&](http::status status, std::string_view message) {
    return async_write_answer(connection, plain_error(req, status, message, head));
  };
  if (!authorize(req, core.token)) co_return co_await fail(http::status::unauthorized, "unauthorized");
  if (!originAllowed(req[http::field::origin]))
    co_return co_await fail(http::status::forbidden, "request origin not allowed");

  const auto request = read_log_request(QueryValues(req.target()));
  if (request.namespace_name.empty() || request.pod.empty()) {
    co_return co_await fail(http::status::bad_request, "namespace and pod query parameters are required");
  }
  auto client = stream_client_for(core, request.context, connection.stream.get_executor());
  if (!client) {
    co_return co_await fail(http::status::bad_gateway,
                            fmt::format("Cluster connection failed: {}", client.error().text()));
  }

  auto life = CallContext::background();
  auto log = co_await open_log(**client, request, life, core.config.log_open_limit);
  EventWriter writer(connection, req);
  const auto init = log_init_event(request.container, request.pod);
  if (!log) {
    if (!request.previous || !kube::says_no_previous_container(log.error())) {
      co_return co_await fail(http::status::bad_gateway,
                              fmt::format("Failed to open K8s log stream: {}", log.error().text()));
    }
    // No previous instance: an empty log, not a failure.
    if (!co_await writer.async_write_head(event_stream_head(req, std::move(head), false))) co_return AfterAnswer::close;
    std::string text = init;
    text += log_end_event;
    if (co_await writer.async_write(text)) co_await writer.async_finish();
    co_return AfterAnswer::close;
  }

  if (!co_await writer.async_write_head(event_stream_head(req, std::move(head), true))) co_return AfterAnswer::close;
  if (!co_await writer.async_write(init)) co_return AfterAnswer::close;
  co_await async_relay_log(*log, connection, writer, life);
  co_return AfterAnswer::close;
}

}  // namespace lumavane::stream
