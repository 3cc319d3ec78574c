#include "signals.hpp"

#include <csignal>
#include <cstdlib>

#include "kube/auth/run_program.hpp"

namespace lumavane::engine {

namespace {
void ignore_signal(int) {}
}  // namespace

SignalTask::SignalTask(ipc::Server& server) : signals_(io_, SIGINT, SIGTERM) {
  signals_.async_wait([&server](const boost::system::error_code& ec, int) {
    if (ec) return;
    server.Log("Signal received, stopping engine...");
    server.Stop();
    // Running requests are abandoned; nothing else is stopped first, but
    // credential plugins must not live on without the engine.
    kube::end_running_programs();
    std::_Exit(0);
  });
  thread_ = std::thread([this] { io_.run(); });
}

SignalTask::~SignalTask() {
  io_.stop();
  thread_.join();
}

void keep_broken_pipe_from_killing() {
  struct sigaction sa {};
  sa.sa_handler = ignore_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace lumavane::engine
