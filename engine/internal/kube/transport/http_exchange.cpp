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
  // A write cut short by the call's end: nothing more is waited for.
  if (wec == asio::error::operation_aborted) co_return connection_io_error(wec, description);

  HeaderOutcome out;
  out.parser = std::make_unique<BodyParser>();
  out.parser->header_limit(1024 * 1024);
  out.parser->body_limit(boost::none);  // callers choose their own limits
  if (msg.method() == http::verb::head) out.parser->skip(true);
  auto [rec, read] =
      co_await http::async_read_header(conn.stream, conn.buffer, *out.parser, asio::as_tuple(asio::use_awaitable));
  // A server that refuses a request it will not read whole (431 for
  // headers too large) answers and closes before the request is written:
  // its answer, when one came, is what happened.
  if (wec) {
    if (!rec) co_return out;
    co_return connection_io_error(wec, description);
  }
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
                           std::string base_url, OutcomeObserver observer,
                           std::optional<std::chrono::milliseconds> answer_timeout)
    : executor_(std::move(executor)),
      plan_(std::move(plan)),
      pool_(std::move(pool)),
      base_url_(std::move(base_url)),
      observer_(observer ? std::make_shared<const OutcomeObserver>(std::move(observer)) : nullptr),
      answer_timeout_(answer_timeout) {}

void HttpExchange::sever() {
  CallContext severed = CallContext::background();
  {
    std::lock_guard lock(mu_);
    std::swap(severed, link_);
  }
  severed.cancel();
  pool_->clear();
}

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

  // A severance ends the request as its own cancellation would.
  CallContext link = CallContext::background();
  {
    std::lock_guard lock(mu_);
    link = link_;
  }
  CancelRegistration severed = link.on_cancel([ctx] { ctx.cancel(); });
  const auto observer = req.probe ? nullptr : observer_;
  const auto tell = [&observer](Outcome::Kind kind, unsigned status, std::chrono::system_clock::time_point since) {
    if (observer) (*observer)(Outcome{kind, status, since});
  };
  // The answer's header is waited for under the request's limit and, for a
  // stream, under the answer limit too.
  const CallContext answer_ctx = answer_timeout_ && !req.upgrade ? ctx.child(*answer_timeout_) : ctx;
  // Why a wait for the server ended without its answer: the client's
  // connections severed, the request's own end (a deadline passed is the
  // server's silence, a cancellation says nothing), the answer limit, or
  // the connection's failure.
  const auto no_answer = [&](Error failed, std::chrono::system_clock::time_point sent) -> Error {
    if (link.cancelled()) return severed_error(description);
    if (ctx.done()) {
      if (ctx.expired() && !ctx.cancelled()) tell(Outcome::Kind::unanswered, 0, sent);
      return is_deadline_or_cancel(failed) ? Error::wrap(std::move(failed), description) : std::move(failed);
    }
    if (answer_ctx.expired()) {
      tell(Outcome::Kind::unanswered, 0, sent);
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*answer_timeout_).count();
      return Error::from_code(TransportErrc::no_answer,
                              description + ": no answer within " + std::to_string(seconds) + " s");
    }
    if (is_connection_failure(failed)) tell(Outcome::Kind::failed, 0, std::chrono::system_clock::now());
    return is_deadline_or_cancel(failed) ? Error::wrap(std::move(failed), description) : std::move(failed);
  };

  // Connections are served by the caller's event loop, so their reads
  // complete on the thread that waits for them. An upgraded connection is
  // the caller's alone and is read and written at once (a terminal's output
  // and input), so it keeps the caller's strand: on a loop of several
  // threads its TLS state would otherwise be used from two at a time.
  const auto caller = co_await asio::this_coro::executor;
  const auto home = req.upgrade ? caller : home_executor(caller, executor_);
  for (int attempt = 0;; ++attempt) {
    const auto sent = std::chrono::system_clock::now();
    std::unique_ptr<PooledConnection> conn;
    // A probe asks over a connection of its own.
    if (!req.upgrade && !req.probe && attempt == 0) conn = pool_->take(identity->key, &loop_of(home));
    bool reused = conn != nullptr;
    if (!conn) {
      auto dialed = co_await bounded(answer_ctx, async_connect(*identity, home));
      if (!dialed) {
        auto failed = no_answer(std::move(dialed).error(), sent);
        co_return failed.is(TransportErrc::connect_failed) || failed.is(TransportErrc::tls_failed)
            ? Error::wrap(std::move(failed), description)
            : std::move(failed);
      }
      conn = std::move(*dialed);
    }
    if (req.upgrade) {
      Reply reply(std::make_unique<ServerStream>(std::move(conn->stream)));
      reply.credential = req.credential;
      co_return reply;
    }

    auto header = co_await bounded(answer_ctx, async_send_and_read_header(*conn, req.message, description));
    if (!header) {
      conn->stream.close();
      co_return no_answer(std::move(header).error(), sent);
    }
    if (header->stale) {
      conn->stream.close();
      if (reused && idempotent(req.message.method())) continue;
      tell(Outcome::Kind::failed, 0, std::chrono::system_clock::now());
      co_return Error::from_code(TransportErrc::connection_lost, description + ": server closed the connection");
    }
    http::response_header<> head = header->parser->get().base();
    tell(Outcome::Kind::answered, head.result_int(), std::chrono::system_clock::now());
    BodyTerms terms{link, std::move(severed), observer};
    auto body = std::make_unique<ResponseBodyReader>(std::move(conn), std::move(header->parser), ctx, pool_,
                                                     description, std::move(terms));
    Reply reply(std::move(head), std::move(body));
    reply.credential = req.credential;
    co_return reply;
  }
}

}  // namespace lumavane::kube
