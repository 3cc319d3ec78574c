#pragma once
// One running port forward: the local listener, whose every connection is
// relayed byte for byte to the upstream hop (a loopback port served by the
// pod's port-forward), and the session's state as reported.
//
// A session ends by a stop or when its upstream dies (the pod has gone, the
// upstream hop no longer answers): then the cause is kept in `lastError`,
// the listener is closed at once and the status is "stopped" for good.
//
// Threads: the listener lives on the session's strand, each relayed
// connection on a strand of its own; `mu_` guards the reported state and the
// set of connections, and is never held across a suspension.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "calls/call_context.hpp"
#include "cluster/portforward/records.hpp"
#include "cluster/portforward/upstream_hop.hpp"

namespace lumavane::cluster::portforward {

class Session : public std::enable_shared_from_this<Session> {
 public:
  using Strand = boost::asio::strand<boost::asio::any_io_executor>;

  // `listener` is open and listening, bound to `strand`. The upstream hop's
  // functions may be empty; its count of connections that reached the pod
  // is the session's totalConnections.
  Session(Strand strand, boost::asio::ip::tcp::acceptor listener, PodForward upstream, PortForwardSession info);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts accepting; connections are relayed to the upstream hop.
  void start();

  // Marks the session stopped, closes the listener (the local port is free
  // when this completes), stops the upstream hop and closes every relayed
  // connection. Later calls only wait until the listener is closed.
  boost::asio::awaitable<void> async_stop();
  // The upstream died: keeps `why` in lastError, then stops.
  boost::asio::awaitable<void> async_fail(std::string why);

  // Only before the session is stored in the table.
  void set_id(std::string id);

  PortForwardSession snapshot() const;
  void setError(const std::string& text);
  bool stopped() const;
  // Cancelled when the session stops; bounds the session's own watches.
  const CallContext& lifetime() const { return lifetime_; }

  struct Connection;

 private:
  // The tasks hold the session for as long as they run.
  static boost::asio::awaitable<void> accept_loop(std::shared_ptr<Session> self, std::uint16_t upstream_port);
  static boost::asio::awaitable<void> handle_connection(std::shared_ptr<Session> self, std::shared_ptr<Connection> c,
                                                        std::uint16_t upstream_port);
  static boost::asio::awaitable<void> copy(std::shared_ptr<Session> self, std::shared_ptr<Connection> c,
                                           bool to_upstream);
  static boost::asio::awaitable<void> close_listener(std::shared_ptr<Session> self);
  void count(bool sent, std::size_t n);

  Strand strand_;
  boost::asio::ip::tcp::acceptor listener_;
  std::uint16_t upstream_port_;
  std::atomic<bool> stop_once_{false};
  CallContext lifetime_ = CallContext::background();

  mutable std::mutex mu_;
  PortForwardSession info_;
  // Released at the stop: they hold the forwarder (its client, TLS context
  // and credentials), which a stopped session, still listed, no longer needs.
  std::function<void()> stop_upstream_;
  std::function<std::int64_t()> connections_opened_;
  std::set<std::shared_ptr<Connection>> active_;
};

}  // namespace lumavane::cluster::portforward
