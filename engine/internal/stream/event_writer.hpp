#pragma once
// The body of a server-sent-event answer: its header with the stream's
// headers, then chunks for HTTP/1.1 or raw bytes until the connection closes
// for HTTP/1.0. Every write goes out at once (there is no buffering to flush).

#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>

#include "stream/connection.hpp"

namespace lumavane::stream {

namespace http = boost::beast::http;

// A 200 answer with the event-stream headers on top of `head` (CORS); with
// `no_proxy_buffering` also "X-Accel-Buffering: no".
http::response_header<> event_stream_head(const http::request_header<>& req, http::response_header<> head,
                                          bool no_proxy_buffering);

class EventWriter {
 public:
  EventWriter(Connection& connection, const http::request_header<>& req)
      : connection_(connection), chunked_(req.version() >= 11) {}

  // Writes the answer's header (chunked for HTTP/1.1); false on a broken connection.
  boost::asio::awaitable<bool> async_write_head(http::response_header<> head);
  // False once the connection is broken; the stream then ends.
  boost::asio::awaitable<bool> async_write(const std::vector<boost::asio::const_buffer>& buffers);
  boost::asio::awaitable<bool> async_write(std::string_view text);
  // Ends a chunked body, so the client sees a whole answer; nothing for HTTP/1.0.
  boost::asio::awaitable<bool> async_finish();

 private:
  Connection& connection_;
  bool chunked_;
};

// Completes when the client closes the connection or it breaks. Anything the
// client sends meanwhile is read and dropped.
boost::asio::awaitable<void> async_watch_peer(Connection& connection);

}  // namespace lumavane::stream
