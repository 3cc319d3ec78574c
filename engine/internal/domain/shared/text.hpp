#pragma once
// Text rules the operations modules' messages share.

#include <string>
#include <string_view>

namespace lumavane::shared {

// `text` without the ASCII white space around it.
std::string TrimSpace(std::string_view text);

// `text` in double quotes with backslash escapes for quotes, backslashes,
// control characters and bytes that are not UTF-8: the %q of the modules'
// message formats.
std::string Quoted(std::string_view text);

}  // namespace lumavane::shared
