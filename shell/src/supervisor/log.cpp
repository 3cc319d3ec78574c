#include "log.hpp"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

namespace lumavane::supervisor {

std::shared_ptr<spdlog::logger> log() {
  if (auto installed = spdlog::get(log_target)) return installed;
  static const auto silent =
      std::make_shared<spdlog::logger>(log_target, std::make_shared<spdlog::sinks::null_sink_mt>());
  return silent;
}

}  // namespace lumavane::supervisor
