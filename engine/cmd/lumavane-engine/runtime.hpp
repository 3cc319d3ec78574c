#pragma once
// The executors the engine runs on. Requests: a few io_contexts, each served
// by one thread of its own; a request runs wholly on one of them, and the
// connections it opens are served there too, so its I/O completes on the
// thread that waits for it instead of waking another thread of a shared
// pool for every read. The long-lived parts (watchers, stream server,
// overview fetches) share a pool of two threads, so that one of them
// blocked on a full standard output does not stop the others.

#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace lumavane::engine {

class EngineRuntime {
 public:
  EngineRuntime();
  // Stops the threads; call after every task that uses them has ended.
  ~EngineRuntime();
  // Stops the threads at once: handlers still queued or waiting (timers,
  // detached tasks) never run. Later calls do nothing.
  void shutdown();
  EngineRuntime(const EngineRuntime&) = delete;
  EngineRuntime& operator=(const EngineRuntime&) = delete;

  // The executor of the engine's long-lived parts.
  boost::asio::any_io_executor executor() { return shared_.get_executor(); }
  // One executor per thread, for the request tasks.
  std::vector<boost::asio::any_io_executor> request_executors();

 private:
  struct Shard {
    boost::asio::io_context io{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
  };
  std::vector<std::unique_ptr<Shard>> shards_;
  boost::asio::io_context shared_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> shared_work_{shared_.get_executor()};
  std::vector<std::thread> shared_threads_;
};

// Threads: as many as the machine has, between 2 and 4.
unsigned pool_size(unsigned hardware_threads);

}  // namespace lumavane::engine
