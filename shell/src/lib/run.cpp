#include "run.hpp"

#include "app_config.hpp"
#include "commands.hpp"
#include "framework/gtk/application.hpp"
#include "logging.hpp"
#include "origins.hpp"
#include "setup.hpp"

#include <boost/asio/use_future.hpp>

#include <csignal>
#include <cstdio>

namespace lumavane::shell {

using namespace std::chrono_literals;

int run() {
  // Writing to an engine that has ended must fail with an error, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  install_logging();

  const AppConfig& config = app_context();
  framework::AppOptions options;
  options.app_id = "lumavane";
  options.scheme = std::string(app_scheme);
  options.scheme_origin = std::string(app_origin);
  options.start_url = std::string(config.start_url);
  options.page_origins = page_origins(config.development_build);
  options.files = framework::embedded_files();
  options.html_policy = production_csp;
  options.window = framework::WindowOptions{
      std::string(config.window.title), config.window.width,     config.window.height,   config.window.min_width,
      config.window.min_height,         config.window.resizable, config.window.file_drop};
  options.setup = [](framework::AppHandle& app) -> std::optional<std::string> {
    auto started = setup_app(app);
    if (!started) return started.error().text;
    return std::nullopt;
  };
  options.commands = dispatch_command;
  // Closing the engine's input lets it end by itself before the program goes.
  options.on_exit = [](framework::AppHandle& app) {
    if (auto supervisor = app.state<supervisor::Supervisor>())
      supervisor->async_shutdown(2s, boost::asio::use_future).get();
  };

  framework::Application app(std::move(options));
  if (auto failure = app.run()) {
    std::fprintf(stderr, "error while running Lumavane desktop application: %s\n", failure->c_str());
    return 1;
  }
  return 0;
}

}  // namespace lumavane::shell
