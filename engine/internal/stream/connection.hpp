#pragma once
// One accepted connection and the registry of all of them, so that Stop can
// close the idle ones at once and the rest when its time is up.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_set>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>

namespace lumavane::stream {

struct Connection {
  // The socket's executor is the connection's strand.
  explicit Connection(boost::asio::ip::tcp::socket socket) : stream(std::move(socket)) {}
  boost::beast::tcp_stream stream;
  // True from a complete request to the end of its answer. Strand only.
  bool busy = false;
  // True once a WebSocket took the connection over. A stop does not wait
  // for such a connection; it closes it at once. Strand only.
  bool upgraded = false;

  // Strand only.
  void close();
};

class ConnectionRegistry {
 public:
  // The accept loop counts as a task, like every connection.
  void add_task();
  void remove_task();
  void add(const std::shared_ptr<Connection>& connection);
  void remove(const std::shared_ptr<Connection>& connection);

  // Once true, connections close instead of reading another request.
  bool stopping() const;
  // Marks the registry stopping and closes every connection that is not busy.
  void begin_stop();
  // Closes every connection, busy or not.
  void close_all();
  // True when every task ended before `deadline`.
  bool wait_until_empty(std::chrono::steady_clock::time_point deadline);

 private:
  template <class F>
  void post_to_each(F fn);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::unordered_set<std::shared_ptr<Connection>> connections_;
  int tasks_ = 0;
  bool stopping_ = false;
};

// Holds a place in the registry from the accept to the end of the task that
// owns it. Passed to that task as a parameter, so the place is given back
// even when the task is destroyed before it ever ran. It shares ownership of
// the registry: a suspended task torn down with its io_context may drop its
// other parameters (the server's core among them) before this one.
class RegistryLease {
 public:
  RegistryLease(std::shared_ptr<ConnectionRegistry> registry, std::shared_ptr<Connection> connection);
  RegistryLease(RegistryLease&& other) noexcept;
  RegistryLease& operator=(RegistryLease&&) = delete;
  RegistryLease(const RegistryLease&) = delete;
  RegistryLease& operator=(const RegistryLease&) = delete;
  ~RegistryLease();

  // The connection; null for the accept loop's lease.
  const std::shared_ptr<Connection>& connection() const { return connection_; }

 private:
  std::shared_ptr<ConnectionRegistry> registry_;
  std::shared_ptr<Connection> connection_;
};

}  // namespace lumavane::stream
