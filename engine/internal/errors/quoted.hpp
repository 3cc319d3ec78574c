#pragma once
// Texts in double quotes as the engine's messages show them (the %q of the
// message formats), and the UTF-8 check that decides which bytes are shown
// as they are.

#include <string>
#include <string_view>

namespace lumavane {

// `text` in double quotes with backslash escapes for quotes, backslashes,
// control characters and bytes that are not UTF-8.
std::string quoted(std::string_view text);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF); the empty text is.
bool valid_utf8(std::string_view bytes);

}  // namespace lumavane
