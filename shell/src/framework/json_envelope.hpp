#pragma once
// An answer around a value, written once: the value's JSON text goes straight
// into the answer, with no envelope object and no second copy of a long reply.

#include <boost/json/value.hpp>

#include <string>
#include <string_view>

namespace lumavane::framework {

// `before`, the compact JSON text of `value`, then `after`.
std::string json_within(std::string_view before, const boost::json::value& value, std::string_view after);

// The same around a value already written: the text moves over inside its own
// buffer, which is not copied when its capacity holds the envelope as well.
std::string json_within(std::string_view before, std::string json_text, std::string_view after);

}  // namespace lumavane::framework
