#include "kube/transport/response_body.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include <boost/asio/this_coro.hpp>

#include "kube/transport/body_watchdog.hpp"
#include "kube/transport/request.hpp"
#include "kube/transport/server_stream.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

Error connection_io_error(const boost::system::error_code& ec, std::string_view what) {
  std::string text(what);
  if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof ||
      ec == asio::ssl::error::stream_truncated) {
    return Error::from_code(TransportErrc::connection_lost, text + ": unexpected EOF");
  }
  if (ec == asio::error::connection_reset || ec == asio::error::broken_pipe || ec == asio::error::connection_aborted ||
      ec == asio::error::not_connected || ec == asio::error::bad_descriptor) {
    return Error::from_code(TransportErrc::connection_lost, text + ": " + ec.message());
  }
  if (ec.category() == make_error_code(http::error::end_of_stream).category()) {
    return Error::from_code(TransportErrc::protocol_error, text + ": malformed HTTP response: " + ec.message());
  }
  return Error::from_code(TransportErrc::connection_lost, text + ": " + ec.message());
}

Error severed_error(std::string_view what) {
  return Error::from_code(TransportErrc::connection_lost,
                          std::string(what) + ": connection closed: the server stopped answering");
}

ResponseBodyReader::ResponseBodyReader(std::unique_ptr<PooledConnection> connection, std::unique_ptr<BodyParser> parser,
                                       CallContext ctx, std::weak_ptr<ConnectionPool> pool, std::string description,
                                       BodyTerms terms)
    : connection_(std::move(connection)),
      parser_(std::move(parser)),
      ctx_(std::move(ctx)),
      pool_(std::move(pool)),
      description_(std::move(description)),
      terms_(std::move(terms)) {
  if (parser_->is_done()) finish();
}

Error ResponseBodyReader::read_failure(Error failed, CallContext::Clock::time_point silent_until) {
  const auto tell = [this](Outcome::Kind kind, std::chrono::system_clock::time_point since) {
    if (terms_.observer && *terms_.observer) (*terms_.observer)(Outcome{kind, 0, since});
  };
  if (terms_.link.cancelled()) return severed_error(description_);
  if (auto e = ctx_.err()) {
    // Only a deadline that passed while nothing came says anything of the server.
    if (ctx_.expired() && !ctx_.cancelled()) tell(Outcome::Kind::unanswered, last_bytes_);
    return Error::wrap(std::move(*e), description_);
  }
  if (silence_ && CallContext::Clock::now() >= silent_until) {
    tell(Outcome::Kind::unanswered, last_bytes_);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*silence_).count();
    return Error::from_code(TransportErrc::no_answer,
                            description_ + ": no bytes within " + std::to_string(seconds) + " s");
  }
  if (failed.is(TransportErrc::connection_lost)) tell(Outcome::Kind::failed, std::chrono::system_clock::now());
  return failed;
}

ResponseBodyReader::~ResponseBodyReader() { abandon(); }

void ResponseBodyReader::disarm() {
  if (watchdog_) watchdog_->disarm();
  watchdog_.reset();
}

void ResponseBodyReader::finish() {
  done_ = true;
  disarm();
  if (!connection_) return;
  auto pool = pool_.lock();
  if (pool && parser_->keep_alive() && connection_->buffer.size() == 0) {
    pool->put(std::move(connection_));
  } else {
    abandon();
  }
}

void ResponseBodyReader::abandon() {
  disarm();
  if (!connection_) return;
  connection_->stream.close();
  connection_.reset();
}

asio::awaitable<Result<std::size_t>> ResponseBodyReader::async_read_once(asio::mutable_buffer buffer) {
  for (;;) {
    auto& body = parser_->get().body();
    body.data = buffer.data();
    body.size = buffer.size();
    auto [ec, consumed] = co_await http::async_read_some(connection_->stream, connection_->buffer, *parser_,
                                                         asio::as_tuple(asio::use_awaitable));
    if (ec == http::error::need_buffer) ec = {};
    if (ec) co_return connection_io_error(ec, description_);
    std::size_t n = buffer.size() - parser_->get().body().size;
    if (n > 0 || parser_->is_done()) co_return n;
  }
}

asio::awaitable<Result<std::size_t>> ResponseBodyReader::async_read_some(asio::mutable_buffer buffer) {
  if (done_) co_return std::size_t{0};
  if (!connection_) co_return Error::from_code(TransportErrc::connection_lost, description_ + ": connection closed");
  if (buffer.size() == 0) co_return std::size_t{0};
  // A connection left in the middle of an answer cannot be reused.
  auto fail = [this](Error e) {
    abandon();
    done_ = true;
    return e;
  };
  if (terms_.link.cancelled()) co_return fail(severed_error(description_));
  if (auto e = ctx_.err()) co_return fail(Error::wrap(std::move(*e), description_));
  if (!watchdog_) watchdog_ = BodyWatchdog::start(co_await asio::this_coro::executor, ctx_, connection_->stream);
  auto silent_until = CallContext::Clock::time_point::max();
  if (silence_) {
    silent_until = CallContext::Clock::now() + *silence_;
    watchdog_->limit_read(silent_until);
  }
  auto n = co_await async_read_once(buffer);
  if (!n) {
    // A read the watchdog cut short reports why it was cut.
    co_return fail(read_failure(std::move(n).error(), silent_until));
  }
  last_bytes_ = std::chrono::system_clock::now();
  if (parser_->is_done()) finish();
  co_return *n;
}

// Reply

Reply::Reply() = default;
Reply::Reply(http::response_header<> header, std::unique_ptr<ResponseBodyReader> body)
    : header_(std::move(header)), body_(std::move(body)) {}
Reply::Reply(std::unique_ptr<ServerStream> upgraded) : upgraded_(std::move(upgraded)) {}
Reply::Reply(Reply&&) noexcept = default;
Reply& Reply::operator=(Reply&&) noexcept = default;
Reply::~Reply() = default;

bool Reply::body_done() const { return !body_ || body_->done(); }

void Reply::limit_silence(std::chrono::steady_clock::duration limit) {
  if (body_) body_->limit_silence(limit);
}

asio::awaitable<Result<std::size_t>> Reply::async_read_some(asio::mutable_buffer buffer) {
  if (!body_) co_return std::size_t{0};
  co_return co_await body_->async_read_some(buffer);
}

asio::awaitable<Result<std::string>> Reply::async_read_all(std::size_t limit) {
  std::string out;
  if (!body_) co_return out;
  if (auto length = header_[http::field::content_length]; !length.empty()) {
    std::size_t expected = 0;
    for (char c : length) {
      if (c < '0' || c > '9') break;
      expected = expected * 10 + static_cast<std::size_t>(c - '0');
      if (expected > limit) break;
    }
    out.reserve(std::min(expected, limit) + 1);
  }
  std::size_t step = 64 * 1024;
  while (!body_->done()) {
    std::size_t used = out.size();
    if (out.capacity() - used < step / 2) out.reserve(std::max(out.capacity() * 2, used + step));
    out.resize(out.capacity());
    auto n = co_await body_->async_read_some(asio::buffer(out.data() + used, out.size() - used));
    if (!n) co_return std::move(n).error();
    out.resize(used + *n);
    if (out.size() > limit) {
      co_return Error::from_code(TransportErrc::body_too_large,
                                 "response body larger than " + std::to_string(limit) + " bytes");
    }
  }
  co_return out;
}

std::unique_ptr<ServerStream> Reply::take_upgraded_stream() { return std::move(upgraded_); }

}  // namespace lumavane::kube
