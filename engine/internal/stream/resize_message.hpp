#pragma once
// A terminal message from the client that changes the terminal's size.

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumavane::stream {

struct TerminalSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  bool operator==(const TerminalSize&) const = default;
};

// The size when `message` is a whole JSON object of type exactly "resize"
// with 16-bit sizes (absent sizes read 0); none for anything else, which is
// then typed into the terminal.
std::optional<TerminalSize> decode_resize_message(std::string_view message);

}  // namespace lumavane::stream
