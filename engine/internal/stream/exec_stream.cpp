#include "stream/exec_stream.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "kube/rest/server_messages.hpp"
#include "logging/logger.hpp"
#include "stream/allowed_origins.hpp"
#include "stream/authorize.hpp"
#include "stream/cors.hpp"
#include "stream/logs_stream.hpp"
#include "stream/query_values.hpp"
#include "stream/terminal_attempt.hpp"
#include "stream/terminal_shells.hpp"
#include "stream/terminal_texts.hpp"

namespace lumavane::stream {

namespace asio = boost::asio;

namespace {

struct TerminalRequest {
  std::string context;
  std::string namespace_name;
  std::string pod;
  std::string container;
  std::string shell;
};

TerminalRequest read_terminal_request(const QueryValues& query) {
  TerminalRequest r{query.get("context"), query.get("namespace"), query.get("pod"), query.get("container"),
                    query.get("shell")};
  if (r.shell.empty()) r.shell = "auto";
  return r;
}

kube::ExecRequest shell_request(const TerminalRequest& t, const std::string& shell) {
  kube::ExecRequest r;
  r.ns = t.namespace_name;
  r.pod = t.pod;
  r.container = t.container;
  r.input = true;
  r.output = true;
  r.error_output = true;
  r.tty = true;
  r.command = {shell};
  return r;
}

// The shells in turn; returns once a text saying how the terminal ended was sent.
asio::awaitable<void> run_terminal(TerminalIo& io, kube::StreamClient& client, const TerminalRequest& t) {
  co_await asio::this_coro::throw_if_cancelled(false);
  std::optional<Error> last_error;
  const auto candidates = terminal_shell_candidates(t.shell);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    auto request = shell_request(t, candidates[i]);
    if (auto target = kube::exec_target(request); !target) {
      last_error = target.error();
      continue;
    }
    if (i > 0) co_await io.async_send_text(trying_shell_text(candidates[i]));
    auto attempt = io.connection.child();
    auto outcome = co_await async_run_shell(io, client, std::move(request), attempt);
    attempt.cancel();
    switch (outcome.kind) {
      case ShellOutcome::Kind::closed:
        co_await io.async_send_text(session_closed_text());
        co_return;
      case ShellOutcome::Kind::terminated:
        co_await io.async_send_text(session_terminated_text(outcome.error->text()));
        co_return;
      case ShellOutcome::Kind::missing_shell:
        last_error = std::move(outcome.error);
        break;
    }
  }
  if (last_error && kube::says_binary_missing(*last_error)) {
    co_await io.async_send_text(no_shell_help_text(t.container, t.namespace_name, t.pod));
    co_await io.async_send_text(distroless_detected_event());
  } else if (last_error) {
    co_await io.async_send_text(session_terminated_text(last_error->text()));
  }
}

// The terminal ends without a closing handshake: the connection closes,
// which also ends the reader.
asio::awaitable<void> run_then_close(TerminalIo& io, Connection& connection, kube::StreamClient& client,
                                     const TerminalRequest& t) {
  co_await run_terminal(io, client, t);
  io.connection.cancel();
  io.input.cancel();
  connection.close();
}

// The upgrade refused before the handshake, as the WebSocket server's own answer.
asio::awaitable<AfterAnswer> refuse_upgrade(Connection& connection, const http::request_header<>& req,
                                            http::status status, std::string_view why) {
  logging::stream_server().log("WebSocket upgrade failed: {}", why);
  co_await async_write_answer(connection, plain_error(req, status, http::obsolete_reason(status)));
  co_return AfterAnswer::close;
}

}  // namespace

asio::awaitable<AfterAnswer> handleExecWS(ServerCore& core, Connection& connection, const http::request_header<>& req) {
  http::response_header<> head;
  setCORSHeaders(head, req);
  if (!authorize(req, core.token)) {
    co_return co_await async_write_answer(
        connection, plain_error(req, http::status::unauthorized, "unauthorized", std::move(head)));
  }
  if (!originAllowed(req[http::field::origin])) {
    co_return co_await refuse_upgrade(connection, req, http::status::forbidden, "request origin not allowed");
  }
  if (!websocket::is_upgrade(req)) {
    co_return co_await refuse_upgrade(connection, req, http::status::bad_request,
                                      "the request is not a WebSocket upgrade");
  }

  TerminalSocket ws(connection.stream);
  // No handshake or idle limit and no pings: a terminal may sit quiet for hours.
  ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
  ws.auto_fragment(false);
  http::request<http::empty_body> upgrade{req};
  auto [accepted] = co_await ws.async_accept(upgrade, asio::as_tuple(asio::use_awaitable));
  if (accepted) {
    logging::stream_server().log("WebSocket upgrade failed: {}", accepted.message());
    co_return AfterAnswer::close;
  }
  // From here on the connection belongs to the terminal; Stop closes it at once.
  connection.upgraded = true;

  const auto request = read_terminal_request(QueryValues(req.target()));
  TerminalIo io(ws, CallContext::background());
  auto client = stream_client_for(core, request.context, connection.stream.get_executor());
  if (!client) {
    co_await io.async_send_text(connect_failed_text(client.error().text()));
    co_return AfterAnswer::close;
  }
  using namespace asio::experimental::awaitable_operators;
  co_await (async_read_terminal_client(io) && run_then_close(io, connection, **client, request));
  co_return AfterAnswer::close;
}

}  // namespace lumavane::stream
