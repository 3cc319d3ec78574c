#pragma once
// One forwarded TCP connection to a pod's port: its own WebSocket on
// pods/{name}/portforward with v4.channel.k8s.io, carrying the bytes both
// ways on the data channel, and the server's error text on the error channel,
// which becomes this connection's error. v4 has no half close: ending our
// input is ending the whole stream.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/streams/channel_stream.hpp"
#include "kube/streams/port_forward_framing.hpp"
#include "kube/streams/stream_client.hpp"

namespace lumavane::kube {

class PortForwardStream {
 public:
  static boost::asio::awaitable<Result<PortForwardStream>> async_open(CallContext ctx, StreamClient& client,
                                                                      std::string ns, std::string pod,
                                                                      std::uint16_t port, ChannelStreamOptions options);

  PortForwardStream(PortForwardStream&&) noexcept;
  PortForwardStream& operator=(PortForwardStream&&) noexcept;
  ~PortForwardStream();

  boost::asio::awaitable<Status> async_write(std::string_view bytes);
  // The next bytes from the pod's port, valid until the next read; none once
  // the server ended the stream. Error-channel text fails the read
  // (StreamErrc::port_forward_failed, the server's text).
  boost::asio::awaitable<Result<std::optional<std::string_view>>> async_read();
  boost::asio::awaitable<void> async_close();
  void abort();

 private:
  explicit PortForwardStream(std::unique_ptr<ChannelStream> stream);

  std::unique_ptr<ChannelStream> stream_;
  PortForwardDemux demux_;
  std::string error_text_;
};

}  // namespace lumavane::kube
