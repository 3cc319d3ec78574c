#pragma once
// Incremental reading of one answer's body off its pooled connection.

#include <cstddef>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/transport/connection_pool.hpp"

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

class ResponseBodyReader {
 public:
  ResponseBodyReader(std::unique_ptr<PooledConnection> connection, std::unique_ptr<BodyParser> parser, CallContext ctx,
                     std::weak_ptr<ConnectionPool> pool, std::string description);
  ~ResponseBodyReader();

  boost::asio::awaitable<Result<std::size_t>> async_read_some(boost::asio::mutable_buffer buffer);
  bool done() const { return done_; }

 private:
  boost::asio::awaitable<Result<std::size_t>> async_read_once(boost::asio::mutable_buffer buffer);
  void finish();
  void abandon();
  void disarm();

  std::unique_ptr<PooledConnection> connection_;
  std::unique_ptr<BodyParser> parser_;
  CallContext ctx_;
  std::weak_ptr<ConnectionPool> pool_;
  std::string description_;
  std::shared_ptr<BodyWatchdog> watchdog_;
  bool done_ = false;
};

}  // namespace lumavane::kube
