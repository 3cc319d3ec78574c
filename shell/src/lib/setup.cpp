#include "setup.hpp"

#include "logging.hpp"

#include <spdlog/spdlog.h>
#include <boost/asio/use_future.hpp>

namespace lumavane::shell {

namespace {

std::shared_ptr<spdlog::logger> shell_log() {
  auto logger = spdlog::get(log_target);
  return logger ? logger : spdlog::default_logger();
}

}  // namespace

supervisor::Result<void> setup_app(framework::AppHandle& app, supervisor::StartOptions options) {
  shell_log()->info("Lumavane desktop shell initialized");
  auto emit = [&app](const std::string& event, const boost::json::value& payload) { app.emit(event, payload); };
  auto started = supervisor::async_start(app.runtime(), emit, std::move(options), boost::asio::use_future).get();
  if (!started) {
    shell_log()->error("Failed to initialize engine supervisor: {}", started.error().text);
    return started.error();
  }
  app.manage(std::make_shared<supervisor::Supervisor>(*started));
  return {};
}

}  // namespace lumavane::shell
