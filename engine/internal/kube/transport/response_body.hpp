#pragma once
// Incremental reading of one answer's body off its pooled connection.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/transport/connection_pool.hpp"
#include "kube/transport/outcome.hpp"

namespace lumavane::kube {

namespace http = boost::beast::http;

using BodyParser = http::response_parser<http::buffer_body>;

// The error for a failed read or write on a connection: an expected ending of
// the stream (EOF, reset, truncated TLS) is a lost connection, anything else
// from the HTTP parser a protocol error.
Error connection_io_error(const boost::system::error_code& ec, std::string_view what);

// Ends the read in flight on a body's connection when the call's deadline
// passes or the call is cancelled: one timer and one cancel hook for the
// whole body, however many reads it takes.
class BodyWatchdog;

// What a body keeps of its exchange besides the connection.
struct BodyTerms {
  // Cancelled when the client's connections are severed; `severed` then
  // ends the body's call context.
  CallContext link = CallContext::background();
  CancelRegistration severed;
  // Told when the body brings nothing or its connection breaks; null when
  // the request is a probe.
  std::shared_ptr<const OutcomeObserver> observer;
};

// The failure of an exchange whose client's connections were severed.
Error severed_error(std::string_view what);

class ResponseBodyReader {
 public:
  ResponseBodyReader(std::unique_ptr<PooledConnection> connection, std::unique_ptr<BodyParser> parser, CallContext ctx,
                     std::weak_ptr<ConnectionPool> pool, std::string description, BodyTerms terms = {});
  ~ResponseBodyReader();

  boost::asio::awaitable<Result<std::size_t>> async_read_some(boost::asio::mutable_buffer buffer);
  bool done() const { return done_; }
  void limit_silence(std::chrono::steady_clock::duration limit) { silence_ = limit; }

 private:
  boost::asio::awaitable<Result<std::size_t>> async_read_once(boost::asio::mutable_buffer buffer);
  void finish();
  void abandon();
  void disarm();
  // The error of a read that failed, and what it tells the observer.
  Error read_failure(Error failed, CallContext::Clock::time_point silent_until);

  std::unique_ptr<PooledConnection> connection_;
  std::unique_ptr<BodyParser> parser_;
  CallContext ctx_;
  std::weak_ptr<ConnectionPool> pool_;
  std::string description_;
  std::shared_ptr<BodyWatchdog> watchdog_;
  BodyTerms terms_;
  std::optional<std::chrono::steady_clock::duration> silence_;
  std::chrono::system_clock::time_point last_bytes_ = std::chrono::system_clock::now();
  bool done_ = false;
};

}  // namespace lumavane::kube
