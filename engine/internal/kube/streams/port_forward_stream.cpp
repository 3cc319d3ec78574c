/*
 * Presents a channel WebSocket to a pod as a plain byte connection. Writes go out on the data
 * channel, while reads pass each message through the demultiplexer, return data at once and
 * collect error text until the stream ends.
 */
#include "kube/streams/port_forward_stream.hpp"

#include "kube/streams/stream_requests.hpp"
#include "kube/streams/streams_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

namespace {
const std::vector<ChannelProtocol> kPortForwardProtocols = {ChannelProtocol::v4};
}

PortForwardStream::PortForwardStream(std::unique_ptr<ChannelStream> stream) : stream_(std::move(stream)) {}
PortForwardStream::PortForwardStream(PortForwardStream&&) noexcept = default;
PortForwardStream& PortForwardStream::operator=(PortForwardStream&&) noexcept = default;
PortForwardStream::~PortForwardStream() = default;

asio::awaitable<Result<PortForwardStream>> PortForwardStream::async_open(CallContext ctx, StreamClient& client,
                                                                         std::string ns, std::string pod,
                                                                         std::uint16_t port,
                                                                         ChannelStreamOptions options) {
  // The target is built before connecting, so a name that the path builder refuses fails without
  // any network traffic.
  auto target = port_forward_target(ns, pod, port);
  if (!target) co_return std::move(target).error();
  auto stream = co_await ChannelStream::async_connect(std::move(ctx), client.transport(), std::move(*target),
                                                      kPortForwardProtocols, options);
  if (!stream) co_return std::move(stream).error();
  co_return PortForwardStream(std::move(*stream));
}

asio::awaitable<Status> PortForwardStream::async_write(std::string_view bytes) {
  co_return co_await stream_->async_write(kPortForwardDataChannel, bytes);
}

asio::awaitable<Result<std::optional<std::string_view>>> PortForwardStream::async_read() {
  for (;;) {
    auto message = co_await stream_->async_read();
    if (!message) co_return std::move(message).error();
    // The end of the stream decides the outcome: collected error text makes the read fail, and
    // without any it is an ordinary end.
    if (!*message) {
      if (!error_text_.empty()) break;
      co_return std::optional<std::string_view>();
    }
    auto piece = demux_.feed(**message);
    // The demultiplexer knows only the message, so the stream's description is added here to tell
    // which connection failed.
    if (!piece) co_return Error::wrap(std::move(piece).error(), stream_->description());
    switch (piece->kind) {
      case PortForwardPiece::Kind::nothing:
        continue;
      case PortForwardPiece::Kind::data:
        // The bytes are a view into the message just read, so the caller must be done with them
        // before reading again.
        co_return std::optional<std::string_view>(piece->bytes);
      // Text may come in several messages, so it is joined here instead of failing on the first
      // piece. Data that arrives after it is still delivered.
      case PortForwardPiece::Kind::error_text:
        // The server writes its text once and then ends the stream.
        error_text_.append(piece->bytes);
        continue;
    }
  }
  co_return Error::from_code(StreamErrc::port_forward_failed, error_text_);
}

asio::awaitable<void> PortForwardStream::async_close() { co_await stream_->async_close(); }

void PortForwardStream::abort() { stream_->abort(); }

}  // namespace lumavane::kube
