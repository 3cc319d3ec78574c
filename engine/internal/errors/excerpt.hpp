#pragma once
// A bounded excerpt of a text that came from outside (a URL, a server's
// answer, a caller's value), for messages and notifications: their size must
// not follow what a caller or a server chose to send.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumavane {

inline constexpr std::size_t kExcerptLimit = 1024;

// `text` as it is when it has at most `limit` bytes; otherwise its first
// bytes (cut on a UTF-8 character boundary) and how long it was in all.
std::string excerpt(std::string_view text, std::size_t limit = kExcerptLimit);

}  // namespace lumavane
