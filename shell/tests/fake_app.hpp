#pragma once
// An application without a window: its run time is a private io_context and
// its events are recorded.

#include "framework/app_handle.hpp"
#include "framework/command.hpp"
#include "supervisor_harness.hpp"

namespace lumavane::testing {

class FakeApp final : public framework::AppHandle {
 public:
  FakeApp() : work_(io_.get_executor()), runner_([this] { io_.run(); }) {}
  ~FakeApp() override {
    if (auto supervisor = state<supervisor::Supervisor>()) supervisor->async_shutdown(2s, asio::use_future).get();
    work_.reset();
    io_.stop();
    runner_.join();
    release_state();
  }

  bool emit(const std::string& event, const json::value& payload) override {
    events.record(event, payload);
    return true;
  }
  asio::any_io_executor runtime() override { return io_.get_executor(); }

  EventRecorder events;

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread runner_;
};

// Collects the one answer of a command.
class RecordingResponder final : public framework::Responder {
 public:
  void resolve(json::value value) override { answer_.set_value("resolved " + json::serialize(value)); }
  void resolve_json(std::string json_text) override { answer_.set_value("resolved " + json_text); }
  void reject(json::value value) override { answer_.set_value("rejected " + json::serialize(value)); }
  std::string answer(std::chrono::milliseconds limit = 5000ms) {
    auto future = answer_.get_future();
    return future.wait_for(limit) == std::future_status::ready ? future.get() : "no answer";
  }

 private:
  std::promise<std::string> answer_;
};

}  // namespace lumavane::testing
