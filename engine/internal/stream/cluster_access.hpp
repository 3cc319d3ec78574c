#pragma once
// What the log and terminal streams need from the engine's cluster access:
// a client for one context's streams. The stream server declares this port
// and the engine implements it over its cluster manager, so this library
// never depends on the manager.

#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "errors/result.hpp"
#include "kube/streams/stream_client.hpp"

namespace lumavane::stream {

class ClusterAccess {
 public:
  virtual ~ClusterAccess() = default;

  // A client for `context` ("" for the current one) without a per-request
  // time limit, built on `executor`: the stream's own connection strand, so
  // its WebSocket and its timers never run beside the stream's coroutines.
  virtual Result<std::shared_ptr<kube::StreamClient>> stream_client(const std::string& context,
                                                                    boost::asio::any_io_executor executor) = 0;
};

}  // namespace lumavane::stream
