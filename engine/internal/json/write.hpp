#pragma once
// Compact JSON writing for replies, notifications and stream events: one value
// never spans two lines, numbers read back as the same number without an
// exponent where one is not needed (1.5, not 1.5e0), numbers JSON cannot hold
// (NaN, infinities) become null, and invalid UTF-8 becomes U+FFFD.

#include <string>
#include <string_view>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "json/encode.hpp"

namespace lumavane::json {

namespace bj = boost::json;

void write(std::string& out, const bj::value& v);
std::string write(const bj::value& v);
void write_string(std::string& out, std::string_view s);
void write_double(std::string& out, double d);

// Converts a value to JSON: through its tag_invoke(value_from_tag) overload,
// or through its member list (encode.hpp).
template <class T>
bj::value to_value(const T& x) {
  return encode(x);
}

}  // namespace lumavane::json
