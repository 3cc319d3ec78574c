#pragma once
// The supervisor writes under the target "lumavane_lib::supervisor". The
// program installs that logger; without one the lines go nowhere.

#include <spdlog/logger.h>

#include <memory>

namespace lumavane::supervisor {

inline constexpr const char* log_target = "lumavane_lib::supervisor";

std::shared_ptr<spdlog::logger> log();

}  // namespace lumavane::supervisor
