#pragma once
// The inside of a JSON string, escaped exactly as boost::json::serialize
// escapes it: quote, backslash and the control characters, nothing else.

#include <string>
#include <string_view>

namespace lumavane::supervisor {

void append_json_escaped(std::string& out, std::string_view s);

}  // namespace lumavane::supervisor
