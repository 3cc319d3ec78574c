#pragma once
// Clients of a running engine's stream server that go away without a word,
// and what the engine and the cluster's processes hold meanwhile: for the
// process-level tests and the benchmark of abandoned streams.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "testing/engine_process.hpp"

namespace lumavane::engine::testing {

// How a client leaves: the interface's closing handshake, a plain close of
// its socket, or a reset.
enum class Leave { close_frame, fin, reset };
const char* name_of(Leave leave);
void leave_socket(boost::asio::ip::tcp::socket& socket, Leave leave);

// A zombie counts as ended: its parent has not reaped it yet.
bool process_runs(pid_t pid);
std::size_t descriptors_of(pid_t pid);

// The engine with the admin kubeconfig imported (context "lumavane-admin")
// and its stream server's port and token.
class AdminEngine {
 public:
  // Empty when the engine is up, else what went wrong.
  std::string start(const std::string& binary, const std::string& admin_kubeconfig);
  EngineProcess& process() { return *process_; }
  bool running() const { return process_.has_value(); }
  int port() const { return port_; }

  std::string exec_target(const std::string& ns, const std::string& pod, const std::string& container) const;
  std::string logs_target(const std::string& ns, const std::string& pod, const std::string& container) const;

  // Closes its input and waits; empty when it exited with status 0, else how
  // it ended and its log.
  std::string end(std::chrono::milliseconds limit = 60s);

 private:
  std::optional<EngineProcess> process_;
  int port_ = 0;
  std::string token_;
};

// A terminal opened at the stream server with the interface's Origin.
class Terminal {
 public:
  Terminal(int port, const std::string& target);
  bool open() const { return !error_; }
  // Asks the shell for its pid; 0 when it never says.
  int shell_pid();
  void leave(Leave how);
  const std::string& output() const { return output_; }

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  boost::beast::error_code error_;
  std::string output_;
};

// A followed log's event stream, open once its first event arrived.
class FollowedLog {
 public:
  FollowedLog(int port, const std::string& target);
  bool open() const { return open_; }
  // A close frame has no meaning here; it leaves as a plain close.
  void leave(Leave how);
  const std::string& seen() const { return seen_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  bool open_ = false;
  std::string seen_;
};

}  // namespace lumavane::engine::testing
