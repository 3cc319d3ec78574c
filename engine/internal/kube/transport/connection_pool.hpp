#pragma once
// Idle keep-alive connections of one client. A connection is used by one
// request at a time: it is taken out, and put back only after its answer was
// read to the end and the server agreed to keep it open.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/core/flat_buffer.hpp>

#include "kube/transport/server_stream.hpp"

namespace lumavane::kube {

struct PooledConnection {
  explicit PooledConnection(ServerStream s) : stream(std::move(s)) {}
  ServerStream stream;
  boost::beast::flat_buffer buffer;
  // The client certificate it was opened with ("" for the configured one).
  std::string identity;
  std::chrono::steady_clock::time_point idle_since;
};

struct PoolStats {
  std::size_t dialed = 0;  // connections opened
  std::size_t reused = 0;  // requests sent on a connection taken from the pool
  std::size_t idle = 0;    // connections waiting in the pool now
};

class ConnectionPool {
 public:
  ConnectionPool(std::size_t max_idle, std::chrono::steady_clock::duration idle_timeout)
      : max_idle_(max_idle), idle_timeout_(idle_timeout) {}

  // The most recently used idle connection made with `identity` and, when
  // `loop` is given, served by that event loop, or null. (A connection of
  // another loop would complete every read on that loop's thread first and
  // wake the caller's for each: a new connection costs less.) Connections
  // idle for longer than the timeout are closed on the way.
  std::unique_ptr<PooledConnection> take(std::string_view identity, const void* loop = nullptr);
  void put(std::unique_ptr<PooledConnection> c);
  // Closes every idle connection not made with `identity` (after a client
  // certificate rotation).
  void drop_other_identities(std::string_view identity);
  // Closes every idle connection.
  void clear();
  void note_dialed();
  PoolStats stats() const;

 private:
  const std::size_t max_idle_;
  const std::chrono::steady_clock::duration idle_timeout_;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<PooledConnection>> idle_;
  std::size_t dialed_ = 0;
  std::size_t reused_ = 0;
};

}  // namespace lumavane::kube
