#pragma once
// Every JSON value that passes through the desktop program carries the members
// of its objects in ascending byte order of their names.

#include <boost/json/value.hpp>

#include <string>
#include <string_view>

namespace lumavane::supervisor {

// A copy of `value` whose objects, at every depth, list their members sorted by name.
boost::json::value sorted_members(const boost::json::value& value);

// Compact JSON text (no blanks, no line breaks).
std::string compact_json(const boost::json::value& value);

// Whether `bytes` is valid UTF-8 throughout (what repair_utf8 would leave unchanged).
bool is_valid_utf8(std::string_view bytes);

// Replaces each byte sequence that is not valid UTF-8 by U+FFFD, so one bad
// byte from the engine costs one character rather than the whole stream.
std::string repair_utf8(std::string_view bytes);

}  // namespace lumavane::supervisor
