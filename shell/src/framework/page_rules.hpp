#pragma once
// Which pages may talk to the program, and which event names travel.

#include <span>
#include <string>
#include <string_view>

namespace lumavane::framework {

// "scheme://host[:port]" of an absolute URI; empty when it has none.
// A blob: URI has the origin of the URI inside it.
std::string origin_of(std::string_view uri);

bool is_allowed_origin(std::string_view origin, std::span<const std::string_view> allowed);

// Letters, digits, "-", "/", ":" and "_", at least one.
bool is_valid_event_name(std::string_view name);

}  // namespace lumavane::framework
