#include "logging/logger.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <spdlog/logger.h>

namespace lumavane::logging {

namespace {

// One sink behind every logger, so lines of different loggers never
// interleave. Each logger formats its own line (the sink's formatter only
// passes the text through), so one logger's prefix never lands on another's.
std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sink() {
  static auto sink = [] {
    auto d = std::make_shared<spdlog::sinks::dist_sink_mt>();
    d->add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    d->set_pattern("%v");
    return d;
  }();
  return sink;
}

std::string escape_pattern(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

}  // namespace

struct LineFormat {
  std::unique_ptr<spdlog::pattern_formatter> formatter;
};

Logger::Logger(std::string prefix, Clock clock) {
  std::string pattern = escape_pattern(prefix) + "%Y/%m/%d %H:%M:%S";
  if (clock == Clock::microseconds) pattern += ".%f";
  pattern += " %v";
  format_ = std::make_shared<LineFormat>(
      LineFormat{std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::local, "")});
  impl_ = std::make_shared<spdlog::logger>(prefix.empty() ? "plain" : prefix, shared_sink());
  impl_->set_level(spdlog::level::trace);
  impl_->flush_on(spdlog::level::trace);
}

void Logger::line(std::string_view text) const {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  spdlog::details::log_msg msg(impl_->name(), spdlog::level::info, text);
  spdlog::memory_buf_t buf;
  format_->formatter->format(msg, buf);
  impl_->info(std::string_view(buf.data(), buf.size()));
}

const Logger& engine() {
  static const Logger l("[lumavane-engine] ", Clock::microseconds);
  return l;
}
const Logger& stream_server() {
  static const Logger l("[stream-server] ", Clock::microseconds);
  return l;
}
const Logger& resource_watcher() {
  static const Logger l("[resource-watcher] ", Clock::microseconds);
  return l;
}
const Logger& kube_watcher() {
  static const Logger l("[lumavane-watcher] ", Clock::seconds);
  return l;
}
const Logger& plain() {
  static const Logger l("", Clock::seconds);
  return l;
}

void redirect_for_testing(const std::string& path) {
  auto sink = shared_sink();
  sink->set_sinks({std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true)});
  sink->set_pattern("%v");
}

}  // namespace lumavane::logging
