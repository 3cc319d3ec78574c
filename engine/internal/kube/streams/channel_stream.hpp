#pragma once
// One WebSocket to the API server carrying channel-framed messages (exec,
// attach, port-forward). It is opened on the transport's upgrade connection,
// so it has the same TLS, proxy, credentials and impersonation as every other
// request, and it lives under the caller's call context: at the deadline or
// on cancellation the connection is closed and pending reads and writes fail
// with that reason.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/streams/channel_frame.hpp"
#include "kube/transport/transport.hpp"

namespace lumavane::kube {

struct ChannelStreamOptions {
  // Bounds connecting (TCP, proxy, TLS), the upgrade and the closing handshake.
  std::chrono::milliseconds handshake_timeout = std::chrono::seconds(30);
  // With nothing received for half of this a ping goes out; with nothing
  // for all of it the stream fails. Zero: no limit.
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(60);
  // Larger messages from the server fail the stream.
  std::size_t max_message_bytes = 4 * 1024 * 1024;
};

class ChannelStream {
 public:
  // Upgrades `target` (path and query below the server's prefix) offering
  // `offered`, most preferred first; the server picks one. A refused upgrade
  // fails with the server's Status (ApiStatus); a 401 is retried once when
  // the credential source has a newer credential.
  static boost::asio::awaitable<Result<std::unique_ptr<ChannelStream>>> async_connect(
      CallContext ctx, Transport& transport, std::string target, std::vector<ChannelProtocol> offered,
      ChannelStreamOptions options);

  ~ChannelStream();
  ChannelStream(const ChannelStream&) = delete;
  ChannelStream& operator=(const ChannelStream&) = delete;

  ChannelProtocol protocol() const;
  // "GET https://host:port/api/v1/namespaces/ns/pods/name/exec", for error texts.
  const std::string& description() const;

  // One message on `channel`. Writes from several coroutines go out one
  // after another, each whole.
  boost::asio::awaitable<Status> async_write(std::uint8_t channel, std::string_view payload);
  // The next message (channel byte first); none once the server ended the
  // stream. The bytes stay valid until the next read. One reader at a time.
  boost::asio::awaitable<Result<std::optional<std::string_view>>> async_read();
  // The closing handshake, bounded by the handshake timeout, then the
  // connection closes.
  boost::asio::awaitable<void> async_close();
  // Closes the connection at once; pending operations fail as cancelled.
  void abort();

 private:
  struct Impl;
  explicit ChannelStream(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace lumavane::kube
