#pragma once
// The module's messages quote a path or field in double quotes with
// backslash escapes; JSON string syntax gives exactly that for the texts
// they hold.

#include <string>
#include <string_view>

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

namespace lumavane::domain::gitops {

inline std::string Quote(std::string_view text) { return boost::json::serialize(boost::json::string(text)); }

}  // namespace lumavane::domain::gitops
