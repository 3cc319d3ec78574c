/*
 * Gives every including source the same compile-time engine version text.
 */
#pragma once

#include <string_view>

namespace lumavane::engine {

inline constexpr std::string_view engine_version = "0.1.0";

}  // namespace lumavane::engine
