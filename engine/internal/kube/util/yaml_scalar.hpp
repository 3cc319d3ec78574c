#pragma once
// What an unquoted YAML scalar means. Kubernetes tools read and write YAML
// 1.1, so its wider booleans (yes, no, on, off, y, n) and leading-zero octal
// integers count alongside the YAML 1.2 forms.

#include <string_view>

#include <boost/json/value.hpp>

namespace lumavane::kube {

// The value a plain scalar reads as: null, a boolean, an integer (int64, or
// uint64 above its range), a double, or else the text itself.
boost::json::value resolve_plain_scalar(std::string_view text);

// True when `text` written without quotes would read back as something other
// than this string, by this reader or by a YAML 1.1 one (which also turns
// dates and sexagesimal numbers such as 1:20 into other types).
bool needs_quotes_to_stay_text(std::string_view text);

}  // namespace lumavane::kube
