#pragma once
// The stream server's access token: 256 bits from the system's secure random
// source, written as 64 lowercase hexadecimal characters. New for every
// engine process, never logged.

#include <string>
#include <string_view>

#include "errors/result.hpp"

namespace lumavane::stream {

inline constexpr std::size_t token_bytes = 32;

Result<std::string> generateToken();

// True only when both are equal; the time taken does not depend on where
// they differ (only on whether the lengths match).
bool tokens_equal(std::string_view candidate, std::string_view token);

}  // namespace lumavane::stream
