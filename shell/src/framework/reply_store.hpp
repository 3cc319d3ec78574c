#pragma once
// Long command answers wait here until the page reads them from the asset
// scheme: WebKit then streams them into the page's process in pieces, instead
// of one script value copied whole, serialised and sent across. One thread
// only (the window's main thread).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumavane::framework {

// Answers from this size on take the streamed way.
inline constexpr std::size_t streamed_reply_bytes = 1024 * 1024;

// Keeps `text` and returns the path that reads it once.
std::string keep_reply(std::string text);

// The text kept under `path`, which is forgotten; nothing for any other path.
std::optional<std::string> take_reply(std::string_view path);

}  // namespace lumavane::framework
