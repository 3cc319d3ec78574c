/*
 * Sets up two spdlog loggers, one for the shell and one for the supervisor, that write to standard
 * error through a shared sink. The filter text from the environment is parsed into a global level
 * and per-target levels, and each logger takes its level from that once, at installation. Later
 * changes to the variable therefore have no effect.
 */
#include "logging.hpp"

#include "supervisor/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace lumavane::shell {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<spdlog::level::level_enum> level_named(std::string_view word) {
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "error") return spdlog::level::err;
  if (lower == "warn") return spdlog::level::warn;
  if (lower == "info") return spdlog::level::info;
  if (lower == "debug") return spdlog::level::debug;
  if (lower == "trace") return spdlog::level::trace;
  if (lower == "off") return spdlog::level::off;
  return std::nullopt;
}

}  // namespace

// The longest covering name wins, whatever the order of the directives. With "a" at warn and
// "a::b" at debug, "a::b::c" gets debug and "a::x" gets warn, while "ab" is not covered by "a" and
// falls back to the global level.
spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
  std::optional<spdlog::level::level_enum> best;
  std::size_t best_length = 0;
  for (const auto& [name, level] : targets) {
    const bool covers = target == name || (target.starts_with(name) && target.substr(name.size()).starts_with("::"));
    if (covers && name.size() >= best_length) {
      best = level;
      best_length = name.size();
    }
  }
  return best.value_or(global);
}

// "warn,net=debug,db" sets the global level to warn, net to debug and db to trace. A later
// directive for the same target replaces the earlier one.
LogFilter parse_log_filter(std::string_view directives) {
  LogFilter filter;
  while (!directives.empty()) {
    const auto comma = directives.find(',');
    const std::string_view directive = trim(directives.substr(0, comma));
    directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
    if (directive.empty()) continue;
    const auto equals = directive.find('=');
    if (equals == std::string_view::npos) {
      if (auto level = level_named(directive)) {
        filter.global = *level;
      } else {
        filter.targets[std::string(directive)] = spdlog::level::trace;  // a bare target: everything
      }
    } else if (auto level = level_named(trim(directive.substr(equals + 1)))) {
      filter.targets[std::string(trim(directive.substr(0, equals)))] = *level;
    }
  }
  return filter;
}

void install_logging() {
  // Makes a repeated call harmless: spdlog throws when a logger name is registered twice.
  if (spdlog::get(log_target)) return;
  const char* directives = std::getenv(log_filter_variable);
  const LogFilter filter = parse_log_filter(directives ? directives : "");

  spdlog::color_mode colours = spdlog::color_mode::automatic;
  if (const char* style = std::getenv(log_style_variable)) {
    const std::string_view s(style);
    if (s == "always") colours = spdlog::color_mode::always;
    if (s == "never") colours = spdlog::color_mode::never;
  }
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(colours);
  // The Z in the pattern is literal text, true only because the formatter is told to use UTC.
  sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("[%Y-%m-%dT%H:%M:%S.%fZ %^%-5l%$ %n] %v",
                                                                  spdlog::pattern_time_type::utc));
  for (const char* target : {log_target, supervisor::log_target}) {
    auto logger = std::make_shared<spdlog::logger>(target, sink);
    logger->set_level(filter.level_for(target));
    // Trace is the lowest level, so each message written is flushed at once.
    logger->flush_on(spdlog::level::trace);
    spdlog::register_logger(logger);
  }
}

}  // namespace lumavane::shell
