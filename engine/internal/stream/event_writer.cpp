#include "stream/event_writer.hpp"

#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

namespace lumavane::stream {

namespace asio = boost::asio;

http::response_header<> event_stream_head(const http::request_header<>& req, http::response_header<> head,
                                          bool no_proxy_buffering) {
  head.result(http::status::ok);
  head.version(req.version());
  head.set(http::field::content_type, "text/event-stream; charset=utf-8");
  head.set(http::field::cache_control, "no-cache, no-transform");
  head.set(http::field::connection, "keep-alive");
  if (no_proxy_buffering) head.set("X-Accel-Buffering", "no");
  return head;
}

asio::awaitable<bool> EventWriter::async_write_head(http::response_header<> head) {
  http::response<http::empty_body> res{std::move(head)};
  if (chunked_) res.chunked(true);
  http::response_serializer<http::empty_body> serializer{res};
  auto [ec, n] = co_await http::async_write_header(connection_.stream, serializer, asio::as_tuple(asio::use_awaitable));
  co_return !ec;
}

asio::awaitable<bool> EventWriter::async_write(const std::vector<asio::const_buffer>& buffers) {
  boost::system::error_code ec;
  if (chunked_) {
    std::tie(ec, std::ignore) =
        co_await asio::async_write(connection_.stream, http::make_chunk(buffers), asio::as_tuple(asio::use_awaitable));
  } else {
    std::tie(ec, std::ignore) =
        co_await asio::async_write(connection_.stream, buffers, asio::as_tuple(asio::use_awaitable));
  }
  co_return !ec;
}

asio::awaitable<bool> EventWriter::async_write(std::string_view text) {
  std::vector<asio::const_buffer> buffers;
  buffers.emplace_back(text.data(), text.size());
  co_return co_await async_write(buffers);
}

asio::awaitable<bool> EventWriter::async_finish() {
  if (!chunked_) co_return true;
  auto [ec, n] =
      co_await asio::async_write(connection_.stream, http::make_chunk_last(), asio::as_tuple(asio::use_awaitable));
  co_return !ec;
}

asio::awaitable<void> async_watch_peer(Connection& connection) {
  co_await asio::this_coro::throw_if_cancelled(false);
  std::array<char, 512> scratch{};
  for (;;) {
    auto [ec, n] =
        co_await connection.stream.async_read_some(asio::buffer(scratch), asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
  }
}

}  // namespace lumavane::stream
