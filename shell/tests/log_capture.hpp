#pragma once
// Captures the supervisor's log lines (level and message only) for assertions.

#include "supervisor/log.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace lumavane::testing {

inline std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>& log_ring() {
  static auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1 << 16);
  return ring;
}

inline void install_log_capture() {
  auto logger = std::make_shared<spdlog::logger>(supervisor::log_target, log_ring());
  logger->set_pattern("%l %v");
  logger->set_level(spdlog::level::info);
  spdlog::register_logger(logger);
}

// Lines written since the last call.
inline std::vector<std::string> take_log_lines() {
  static std::size_t seen = 0;
  auto all = log_ring()->last_formatted();
  std::vector<std::string> fresh;
  for (std::size_t i = std::min(seen, all.size()); i < all.size(); ++i) {
    std::string line = all[i];
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    fresh.push_back(line);
  }
  seen = all.size();
  return fresh;
}

}  // namespace lumavane::testing
