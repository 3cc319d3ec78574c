#pragma once
// A local listener for one pod port: every connection accepted on it gets
// its own port-forward stream to the pod and is relayed byte for byte both
// ways. `async_check` opens one stream at once, so a forward the server
// refuses (no right to forward, a node it cannot reach) fails up front
// instead of closing every connection later.
//
// v4.channel.k8s.io cannot pass a half close on to the pod. When the local
// side ends its input, the bytes still coming back are relayed until the pod
// ends the stream or has been quiet for `quiet_after_local_end`; then the
// local side sees the end of the stream too.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"

#include "errors/result.hpp"
#include "kube/streams/channel_stream.hpp"
#include "kube/streams/stream_client.hpp"

namespace lumavane::kube {

struct PortForwarderOptions {
  // A loopback address; the port 0 lets the system choose.
  std::string address = "127.0.0.1";
  std::uint16_t local_port = 0;
  std::chrono::milliseconds quiet_after_local_end = std::chrono::seconds(10);
  ChannelStreamOptions stream;
  // Called on the client's executor with the failure of one connection:
  // the upgrade refused (the server's Status kept), the error channel's
  // text, a broken stream. Not called for failures caused by stop().
  std::function<void(const Error&)> on_connection_error;
};

class PortForwarder {
 public:
  // Listens at once; fails when the address cannot be listened on.
  static Result<std::unique_ptr<PortForwarder>> start(std::shared_ptr<StreamClient> client, std::string ns,
                                                      std::string pod, std::uint16_t remote_port,
                                                      PortForwarderOptions options);
  // Stops.
  ~PortForwarder();
  PortForwarder(const PortForwarder&) = delete;
  PortForwarder& operator=(const PortForwarder&) = delete;

  std::uint16_t local_port() const { return local_port_; }
  // Opens one stream to the pod's port and closes it again: the server's
  // reason when it refuses (its Status kept), or the context's end.
  boost::asio::awaitable<Status> async_check(CallContext ctx);
  // Connections whose stream to the pod opened (the check not counted).
  std::int64_t connections_opened() const;
  // Closes the listener and every relayed connection. From any thread; later calls do nothing.
  void stop();

  struct State;

 private:
  PortForwarder(std::shared_ptr<State> state, std::uint16_t port) : state_(std::move(state)), local_port_(port) {}

  std::shared_ptr<State> state_;
  std::uint16_t local_port_;
};

}  // namespace lumavane::kube
