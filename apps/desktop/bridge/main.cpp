// lumavane-dev-bridge: the interface in a plain browser. Serves the exported
// interface on 127.0.0.1 and carries POST "/api/rpc" to a real engine that it
// starts and supervises exactly as the desktop program does.
//
//   lumavane-dev-bridge [--root <exported folder>] [--engine <engine binary>] [--port <port>]
//
// --engine defaults to LUMAVANE_ENGINE_BIN; --port to 3005. The engine it
// starts admits the pages of that port to its streams, and no other's.

#include "http_server.hpp"
#include "page_origin.hpp"
#include "static_folder.hpp"
#include "supervisor/log.hpp"
#include "supervisor/supervisor.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#ifndef LUMAVANE_DEFAULT_UI_DIR
#define LUMAVANE_DEFAULT_UI_DIR "apps/desktop/out"
#endif

namespace {

namespace asio = boost::asio;
namespace bridge = lumavane::bridge;
namespace supervisor = lumavane::supervisor;
using namespace std::chrono_literals;

struct Options {
  std::string root = LUMAVANE_DEFAULT_UI_DIR;
  std::optional<std::string> engine;
  unsigned short port = 3005;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  if (const char* env = std::getenv(supervisor::engine_override_variable); env && *env) options.engine = env;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (arg == "--root") {
      options.root = value;
    } else if (arg == "--engine") {
      options.engine = value;
    } else if (arg == "--port") {
      const long port = std::strtol(value.c_str(), nullptr, 10);
      if (port <= 0 || port > 65535) return std::nullopt;
      options.port = static_cast<unsigned short>(port);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

void install_loggers() {
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  auto main_logger = std::make_shared<spdlog::logger>("lumavane-dev-bridge", sink);
  auto supervisor_logger = std::make_shared<spdlog::logger>(supervisor::log_target, sink);
  supervisor_logger->set_level(spdlog::level::info);
  spdlog::register_logger(supervisor_logger);
  spdlog::set_default_logger(main_logger);
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ %n: %v");
}

asio::awaitable<int> run(Options options, const bridge::StaticFolder& folder) {
  auto executor = co_await asio::this_coro::executor;

  bridge::admit_pages_of_port(options.port);
  supervisor::StartOptions start;
  start.search = supervisor::EngineSearch{options.engine, std::nullopt, false};
  // In a plain browser the page learns of a restart from its event stream breaking.
  auto emit = [](const std::string& event, const boost::json::value&) { spdlog::info("engine event {}", event); };
  auto started = co_await supervisor::async_start(executor, emit, start, asio::use_awaitable);
  if (!started) {
    spdlog::error("Failed to initialize engine supervisor: {}", started.error().text);
    co_return 1;
  }

  asio::ip::tcp::acceptor acceptor(executor);
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
  boost::system::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    spdlog::error("cannot listen on 127.0.0.1:{}: {}", options.port, ec.message());
    co_await started->async_shutdown(3s, asio::use_awaitable);
    co_return 1;
  }

  const bridge::ServerContext context{folder, *started, options.port};
  asio::co_spawn(executor, bridge::serve(acceptor, context), asio::detached);
  spdlog::info("serving {} files of {} on http://127.0.0.1:{}", folder.size(), options.root, options.port);

  asio::signal_set signals(executor, SIGINT, SIGTERM);
  co_await signals.async_wait(asio::use_awaitable);
  spdlog::info("stopping");
  acceptor.close(ec);
  co_await started->async_shutdown(3s, asio::use_awaitable);
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Writes to an engine that has ended must not end the bridge.
  std::signal(SIGPIPE, SIG_IGN);
  install_loggers();
  auto options = parse_options(argc, argv);
  if (!options) {
    spdlog::error("usage: lumavane-dev-bridge [--root <folder>] [--engine <binary>] [--port <port>]");
    return 2;
  }
  std::string error;
  const auto folder = bridge::StaticFolder::load(options->root, error);
  if (!error.empty()) {
    spdlog::error("{}", error);
    return 1;
  }

  // One thread: the supervisor's strand and every connection share it.
  asio::io_context io;
  int exit_code = 1;
  asio::co_spawn(io, run(*options, folder), [&](std::exception_ptr failure, int code) {
    exit_code = failure ? 1 : code;
    io.stop();
  });
  io.run();
  return exit_code;
}
