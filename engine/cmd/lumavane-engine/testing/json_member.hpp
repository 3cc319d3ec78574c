#pragma once
// Reading the engine's notifications in tests. The stream is shared: other
// tests and the cluster itself send notifications of other shapes (a warning
// about a Node has no namespace), so a filter reads a member that is not
// there as absent and skips the notification rather than throwing.

#include <string_view>

#include <boost/json.hpp>

namespace lumavane::engine::testing {

// The member of `v` at the path of keys, or null when `v` or any step on the
// way is no object or lacks the key.
template <class... Keys>
const boost::json::value& member(const boost::json::value& v, std::string_view key, Keys... more) {
  static const boost::json::value absent;
  const auto* object = v.if_object();
  const auto* found = object ? object->if_contains(key) : nullptr;
  if (!found) return absent;
  if constexpr (sizeof...(more) == 0) {
    return *found;
  } else {
    return member(*found, more...);
  }
}

// True when `v` is the JSON text `s`.
inline bool text_is(const boost::json::value& v, std::string_view s) { return v.is_string() && v.get_string() == s; }

}  // namespace lumavane::engine::testing
