#include "stream/terminal_io.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>

namespace lumavane::stream {

namespace asio = boost::asio;

TerminalIo::TerminalIo(TerminalSocket& socket, CallContext connection_context)
    : ws(socket),
      connection(std::move(connection_context)),
      input(socket.get_executor(), kInputQueueMessages),
      resize(socket.get_executor(), kResizeQueueSizes) {}

asio::awaitable<bool> TerminalIo::async_send_output(std::string_view bytes) {
  ws.binary(true);
  auto [ec, n] = co_await ws.async_write(asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
  co_return !ec;
}

asio::awaitable<bool> TerminalIo::async_send_text(std::string_view text) {
  ws.text(true);
  auto [ec, n] = co_await ws.async_write(asio::buffer(text), asio::as_tuple(asio::use_awaitable));
  co_return !ec;
}

asio::awaitable<void> async_read_terminal_client(TerminalIo& io) {
  co_await asio::this_coro::throw_if_cancelled(false);
  boost::beast::flat_buffer buffer;
  for (;;) {
    buffer.clear();
    auto [ec, n] = co_await io.ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
    if (ec) {
      io.connection.cancel();
      break;
    }
    std::string message = boost::beast::buffers_to_string(buffer.data());
    if (auto size = decode_resize_message(message)) {
      // A terminal that reads no sizes loses the extra ones, never the input.
      (void)io.resize.try_send(boost::system::error_code{}, *size);
      continue;
    }
    auto [sent] = co_await io.input.async_send(boost::system::error_code{}, std::move(message),
                                               asio::as_tuple(asio::use_awaitable));
    // Cancelled while the queue was full: the handler is ending.
    if (sent) break;
  }
  io.resize.close();
  io.input.close();
}

}  // namespace lumavane::stream
