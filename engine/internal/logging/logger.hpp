#pragma once
// The engine's line loggers. Every line goes to standard error whole, never
// interleaved with another: prefix, local date yyyy/mm/dd, local time (with
// microseconds unless the logger is a whole-seconds one), then the message.

#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace spdlog {
class logger;
}

namespace lumavane::logging {

struct LineFormat;

enum class Clock { microseconds, seconds };

class Logger {
 public:
  Logger(std::string prefix, Clock clock);

  template <class... A>
  void log(fmt::format_string<A...> format, A&&... args) const {
    line(fmt::format(format, std::forward<A>(args)...));
  }
  // Writes one line; a single trailing line feed of `text` is not doubled.
  void line(std::string_view text) const;

 private:
  std::shared_ptr<LineFormat> format_;
  std::shared_ptr<spdlog::logger> impl_;
};

// The engine's five loggers.
const Logger& engine();            // "[lumavane-engine] "
const Logger& stream_server();     // "[stream-server] "
const Logger& resource_watcher();  // "[resource-watcher] "
const Logger& kube_watcher();      // "[lumavane-watcher] ", whole seconds
const Logger& plain();             // no prefix, whole seconds

// Tests send every logger's lines to `path` instead of standard error.
void redirect_for_testing(const std::string& path);

}  // namespace lumavane::logging
