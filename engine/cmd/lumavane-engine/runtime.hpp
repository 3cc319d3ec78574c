#pragma once
// The executor every request task, timer and connection of the engine runs
// on: one io_context served by a small pool of threads.

#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace lumavane::engine {

class EngineRuntime {
 public:
  EngineRuntime();
  // Stops the pool; call after every task that uses it has ended.
  ~EngineRuntime();
  // Stops the pool at once: handlers still queued or waiting (timers,
  // detached tasks) never run. Later calls do nothing.
  void shutdown();
  EngineRuntime(const EngineRuntime&) = delete;
  EngineRuntime& operator=(const EngineRuntime&) = delete;

  boost::asio::any_io_executor executor() { return io_.get_executor(); }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

// Threads of the pool: as many as the machine has, between 2 and 4.
unsigned pool_size(unsigned hardware_threads);

}  // namespace lumavane::engine
