#pragma once
// The engine's loopback HTTP server for what does not fit the line protocol:
// the notification stream, live logs and terminals. Every stream endpoint
// requires the access token; "/healthz" does not.
//
// Created (token made, port 0) -> started (bound and serving) -> stopped.
// The tasks of the server run on the executor it is given; Start, Stop and
// GetPort block, so call them from outside that executor.

#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/value.hpp>

#include "errors/result.hpp"
#include "stream/cluster_access.hpp"
#include "stream/server_config.hpp"

namespace lumavane::stream {

struct ServerCore;

class StreamServer {
 public:
  // An empty `token` leaves the server unable to start. Without `clusters`
  // every log and terminal stream fails to connect.
  StreamServer(boost::asio::any_io_executor executor, std::string token, StreamServerConfig config = {},
               std::shared_ptr<ClusterAccess> clusters = nullptr);
  ~StreamServer();
  StreamServer(const StreamServer&) = delete;
  StreamServer& operator=(const StreamServer&) = delete;

  // Binds `address` ("host:port"; empty means "127.0.0.1:0") and serves.
  Status Start(std::string_view address);
  // The bound port; 0 before a successful Start.
  int GetPort() const;
  const std::string& Token() const;
  // Closes the listener and idle connections at once, waits for running
  // streams up to the stop limit (2 s), then closes them. Later calls do
  // nothing. Subscriber queues stay as they are.
  void Stop();

  // Offers one notification to every open notification stream, as the event
  // named after `method` with ":" for "." and `params` as compact JSON data.
  // Never blocks; a stream whose queue is full loses it.
  void BroadcastNotification(std::string_view method, const boost::json::value& params);

 private:
  void start_accepting();

  // Guards listener_, port_ and serving_; held for all of Stop.
  mutable std::shared_mutex mu_;
  std::shared_ptr<ServerCore> core_;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> listener_;
  int port_ = 0;
  bool serving_ = false;
  bool stopped_ = false;
};

// Makes the token; when the random source fails, logs it and keeps an empty
// token (Start then fails). Never fails itself.
// The log and terminal streams reach clusters through `clusters`.
std::unique_ptr<StreamServer> NewStreamServer(boost::asio::any_io_executor executor,
                                              std::shared_ptr<ClusterAccess> clusters = nullptr,
                                              StreamServerConfig config = {});

}  // namespace lumavane::stream
