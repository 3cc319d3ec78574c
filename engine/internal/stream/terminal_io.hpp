#pragma once
// The client's side of a terminal: the WebSocket, the queues its reader
// fills (typed input, terminal sizes) and the frames sent back. Everything
// here runs on the connection's strand.

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "calls/call_context.hpp"
#include "stream/resize_message.hpp"

namespace lumavane::stream {

namespace websocket = boost::beast::websocket;

using TerminalSocket = websocket::stream<boost::beast::tcp_stream&>;
using InputQueue = boost::asio::experimental::channel<void(boost::system::error_code, std::string)>;
using ResizeQueue = boost::asio::experimental::channel<void(boost::system::error_code, TerminalSize)>;

inline constexpr std::size_t kInputQueueMessages = 64;
inline constexpr std::size_t kResizeQueueSizes = 10;

struct TerminalIo {
  TerminalIo(TerminalSocket& socket, CallContext connection_context);

  TerminalSocket& ws;
  // Cancelled when the client leaves or the handler ends; every shell
  // attempt runs under a child of it.
  CallContext connection;
  InputQueue input;
  ResizeQueue resize;
  // The size last taken from the queue: a shell tried after another one
  // starts at the size the client asked for.
  std::optional<TerminalSize> last_size;

  // Output of the command, one binary frame per write; false once the
  // client is gone.
  boost::asio::awaitable<bool> async_send_output(std::string_view bytes);
  // A status text or event, as one text frame.
  boost::asio::awaitable<bool> async_send_text(std::string_view text);
};

// Reads the client's messages until the connection ends: a resize message
// goes to the resize queue (dropped when it is full), anything else to the
// input queue (waiting while it is full). Then cancels the connection
// context and closes both queues.
boost::asio::awaitable<void> async_read_terminal_client(TerminalIo& io);

}  // namespace lumavane::stream
