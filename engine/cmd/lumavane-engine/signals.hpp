#pragma once
// SIGINT and SIGTERM stop the engine at once, with exit code 0. The signal
// task has a thread of its own, so it still runs when every thread of the
// pool is stuck writing to a standard output that nobody reads.

#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "ipc/server.hpp"

namespace lumavane::engine {

class SignalTask {
 public:
  explicit SignalTask(ipc::Server& server);
  ~SignalTask();
  SignalTask(const SignalTask&) = delete;
  SignalTask& operator=(const SignalTask&) = delete;

 private:
  boost::asio::io_context io_;
  boost::asio::signal_set signals_;
  std::thread thread_;
};

// A write to a closed standard output fails with EPIPE instead of ending the
// process. A handler rather than SIG_IGN, so programs the engine starts get
// the default back.
void keep_broken_pipe_from_killing();

}  // namespace lumavane::engine
