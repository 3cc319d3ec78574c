#pragma once
// A line server over two pipes in the test's own process, with a small
// executor pool, so tests can write request bytes and read reply lines.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "errors/result.hpp"
#include "ipc/server.hpp"

namespace lumavane::ipc::testing {

using namespace std::chrono_literals;

class PipeServer {
 public:
  explicit PipeServer(int threads = 4);
  ~PipeServer();

  Server& server() { return *server_; }
  boost::asio::any_io_executor executor() { return io_.get_executor(); }

  // Starts Run on a thread of its own.
  void start();
  void send(std::string_view bytes);
  void close_input();
  // The next output line without its line feed, or none after `timeout`.
  std::optional<std::string> next_line(std::chrono::milliseconds timeout = 10s);
  // True when no output line arrives within `window`.
  bool quiet_for(std::chrono::milliseconds window);
  // Closes the input and waits for Run to return (not for its tasks); gives Run's status.
  Status finish();

 private:
  void read_output();

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> pool_;
  int in_read_ = -1, in_write_ = -1, out_read_ = -1, out_write_ = -1;
  std::unique_ptr<Server> server_;
  std::thread runner_;
  std::thread output_reader_;
  std::optional<Status> run_status_;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::deque<std::string> lines_;
};

// Sends every logger's lines to a file of its own for the test's lifetime.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string text() const;

 private:
  std::string path_;
};

}  // namespace lumavane::ipc::testing
