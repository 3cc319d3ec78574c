#pragma once
// Runs a supervisor against the fake engine on a private io_context and
// records the window events it emits.

#include "log_capture.hpp"
#include "supervisor/supervisor.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumavane::testing {

namespace asio = boost::asio;
namespace json = boost::json;
using namespace std::chrono_literals;

struct RecordedEvent {
  std::string name;
  json::value payload;
  std::chrono::steady_clock::time_point at;
};

class EventRecorder {
 public:
  void record(const std::string& name, const json::value& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({name, payload, std::chrono::steady_clock::now()});
    changed_.notify_all();
  }

  // Waits until `count` events named `name` have arrived.
  std::vector<RecordedEvent> wait_for(const std::string& name, std::size_t count,
                                      std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock lock(mutex_);
    std::vector<RecordedEvent> matching;
    changed_.wait_for(lock, limit, [&] {
      matching.clear();
      for (const auto& e : events_)
        if (e.name == name) matching.push_back(e);
      return matching.size() >= count;
    });
    return matching;
  }

  std::vector<RecordedEvent> all() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

inline supervisor::SupervisorConfig fast_config() {
  supervisor::SupervisorConfig config;
  // Limits no answer of a loaded machine comes near; the tests of a limit set their own.
  config.request_timeout = 60s;
  config.handshake_timeout = 60s;
  config.restart_delay_initial = 50ms;
  config.restart_delay_max = 400ms;
  config.stable_uptime = 1s;
  return config;
}

class SupervisorHarness {
 public:
  SupervisorHarness() : work_(io_.get_executor()), runner_([this] { io_.run(); }) {}

  ~SupervisorHarness() {
    if (supervisor_) supervisor_->async_shutdown(2s, asio::use_future).get();
    work_.reset();
    io_.stop();
    runner_.join();
    for (const auto& name : variables_) ::unsetenv(name.c_str());
  }

  // Fake engine behaviour for the processes spawned from now on.
  void set_env(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    variables_.push_back(name);
  }

  supervisor::Result<supervisor::Supervisor> start(supervisor::SupervisorConfig config = fast_config(),
                                                   std::string engine_path = FAKE_ENGINE_PATH) {
    supervisor::StartOptions options{config, supervisor::EngineSearch{engine_path, std::nullopt, false}};
    auto result = supervisor::async_start(
                      io_.get_executor(),
                      [this](const std::string& name, const json::value& payload) { events_.record(name, payload); },
                      options, asio::use_future)
                      .get();
    if (result) supervisor_ = *result;
    return result;
  }

  std::future<supervisor::Result<std::string>> call_async(std::string method,
                                                          std::optional<json::value> params = std::nullopt) {
    return supervisor_->async_send_request(std::move(method), std::move(params), asio::use_future);
  }

  supervisor::Result<std::string> call(std::string method, std::optional<json::value> params = std::nullopt) {
    return call_async(std::move(method), std::move(params)).get();
  }

  EventRecorder& events() { return events_; }
  supervisor::Supervisor& supervisor() { return *supervisor_; }
  asio::io_context& io() { return io_; }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread runner_;
  EventRecorder events_;
  std::optional<supervisor::Supervisor> supervisor_;
  std::vector<std::string> variables_;
};

// Waits until `predicate` holds for the captured log lines, collecting them.
template <class Predicate>
std::vector<std::string> wait_for_log(Predicate predicate, std::chrono::milliseconds limit = 5000ms) {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    for (auto& line : take_log_lines()) lines.push_back(std::move(line));
    if (predicate(lines) || std::chrono::steady_clock::now() > deadline) return lines;
    std::this_thread::sleep_for(5ms);
  }
}

inline bool contains_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace lumavane::testing
