#include "kube/transport/http_exchange.hpp"

#include <functional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "calls/bounded.hpp"
#include "kube/transport/response_body.hpp"
#include "kube/transport/server_stream.hpp"
#include "kube/transport/tls_context.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

namespace {

// Requests that may be sent again when a kept-alive connection turned out to
// be closed by the server before it answered.
bool idempotent(http::verb v) {
  switch (v) {
    case http::verb::get:
    case http::verb::head:
    case http::verb::options:
    case http::verb::put:
    case http::verb::delete_:
      return true;
    default:
      return false;
  }
}

// What the request is called in error texts: method and URL without the query.
std::string describe(const std::string& base_url, const http::request<http::string_body>& msg) {
  std::string_view target = msg.target();
  if (auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
  std::string out(msg.method_string());
  out += " ";
  out += base_url;
  out += target;
  return out;
}

// The event loop behind `ex` (a strand's inner loop for a strand).
const asio::execution_context& loop_of(const asio::any_io_executor& ex) {
  return asio::query(ex, asio::execution::context);
}

// The plain executor of the caller's io_context (not its strand: a pooled
// connection outlives the request that opened it); `fallback` when the
// caller runs on something else.
asio::any_io_executor home_executor(const asio::any_io_executor& caller, const asio::any_io_executor& fallback) {
  using Loop = asio::io_context::executor_type;
  if (const auto* plain = caller.target<Loop>()) return *plain;
  if (const auto* strand = caller.target<asio::strand<Loop>>()) return strand->get_inner_executor();
  if (const auto* strand = caller.target<asio::strand<asio::any_io_executor>>()) {
    return home_executor(strand->get_inner_executor(), fallback);
  }
  return fallback;
}

struct HeaderOutcome {
  std::unique_ptr<BodyParser> parser;
  // Nothing came back at all: on a reused connection the server had closed it.
  bool stale = false;
};

asio::awaitable<Result<HeaderOutcome>> async_send_and_read_header(PooledConnection& conn,
                                                                  const http::request<http::string_body>& msg,
                                                                  const std::string& description) {
  auto [wec, written] = co_await http::async_write(conn.stream, msg, asio::as_tuple(asio::use_awaitable));
  if (wec) co_return connection_io_error(wec, description);

  HeaderOutcome out;
  out.parser = std::make_unique<BodyParser>();
  out.parser->header_limit(1024 * 1024);
  out.parser->body_limit(boost::none);  // callers choose their own limits
  if (msg.method() == http::verb::head) out.parser->skip(true);
  auto [rec, read] =
      co_await http::async_read_header(conn.stream, conn.buffer, *out.parser, asio::as_tuple(asio::use_awaitable));
  if (rec) {
    auto err = connection_io_error(rec, description);
    if (read == 0 && err.is(TransportErrc::connection_lost)) {
      out.stale = true;
      out.parser.reset();
      co_return out;
    }
    co_return err;
  }
  co_return out;
}

}  // namespace

HttpExchange::HttpExchange(asio::any_io_executor executor, DialPlan plan, std::shared_ptr<ConnectionPool> pool,
                           std::string base_url)
    : executor_(std::move(executor)), plan_(std::move(plan)), pool_(std::move(pool)), base_url_(std::move(base_url)) {}

Result<HttpExchange::Identity> HttpExchange::identity_for(const Request& req) {
  if (!req.credential || req.credential->client_cert_pem.empty()) return Identity{"", plan_.tls_context};
  const auto& cred = *req.credential;
  auto key = std::to_string(std::hash<std::string>{}(cred.client_cert_pem)) + "/" +
             std::to_string(std::hash<std::string>{}(cred.client_key_pem));
  {
    std::lock_guard lock(mu_);
    if (rotated_.key == key) return rotated_;
  }
  auto context = make_tls_context(plan_.tls, cred.client_cert_pem, cred.client_key_pem);
  if (!context)
    return Error::wrap(std::move(context).error(), "unusable client certificate from the credential source");
  Identity made{key, *context};
  {
    std::lock_guard lock(mu_);
    rotated_ = made;
  }
  // Connections made with a certificate that was replaced are not reused.
  pool_->drop_other_identities(key);
  return made;
}

asio::awaitable<Result<std::unique_ptr<PooledConnection>>> HttpExchange::async_connect(const Identity& identity,
                                                                                       asio::any_io_executor home) {
  DialPlan plan = plan_;
  plan.tls_context = identity.context;
  auto stream = co_await async_dial(std::move(home), plan);
  if (!stream) co_return std::move(stream).error();
  pool_->note_dialed();
  auto conn = std::make_unique<PooledConnection>(std::move(*stream));
  conn->identity = identity.key;
  co_return conn;
}

asio::awaitable<Result<Reply>> HttpExchange::async_round_trip(CallContext ctx, Request& req) {
  auto description = describe(base_url_, req.message);
  auto identity = identity_for(req);
  if (!identity) co_return Error::wrap(std::move(identity).error(), description);

  // Connections are served by the caller's event loop, so their reads
  // complete on the thread that waits for them. An upgraded connection is
  // the caller's alone and is read and written at once (a terminal's output
  // and input), so it keeps the caller's strand: on a loop of several
  // threads its TLS state would otherwise be used from two at a time.
  const auto caller = co_await asio::this_coro::executor;
  const auto home = req.upgrade ? caller : home_executor(caller, executor_);
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<PooledConnection> conn;
    if (!req.upgrade && attempt == 0) conn = pool_->take(identity->key, &loop_of(home));
    bool reused = conn != nullptr;
    if (!conn) {
      auto dialed = co_await bounded(ctx, async_connect(*identity, home));
      if (!dialed) co_return Error::wrap(std::move(dialed).error(), description);
      conn = std::move(*dialed);
    }
    if (req.upgrade) {
      Reply reply(std::make_unique<ServerStream>(std::move(conn->stream)));
      reply.credential = req.credential;
      co_return reply;
    }

    auto header = co_await bounded(ctx, async_send_and_read_header(*conn, req.message, description));
    if (!header) {
      conn->stream.close();
      if (is_deadline_or_cancel(header.error())) co_return Error::wrap(std::move(header).error(), description);
      co_return std::move(header).error();
    }
    if (header->stale) {
      conn->stream.close();
      if (reused && idempotent(req.message.method())) continue;
      co_return Error::from_code(TransportErrc::connection_lost, description + ": server closed the connection");
    }
    http::response_header<> head = header->parser->get().base();
    auto body =
        std::make_unique<ResponseBodyReader>(std::move(conn), std::move(header->parser), ctx, pool_, description);
    Reply reply(std::move(head), std::move(body));
    reply.credential = req.credential;
    co_return reply;
  }
}

}  // namespace lumavane::kube
