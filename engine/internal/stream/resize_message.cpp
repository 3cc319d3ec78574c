/*
 * Decides whether a terminal message is a resize request by parsing it as JSON and checking its
 * type before reading the sizes. A size that is present but unusable rejects the whole message
 * rather than being clamped.
 */
#include "stream/resize_message.hpp"

#include <boost/json.hpp>
#include <limits>

namespace lumavane::stream {

namespace bj = boost::json;

namespace {

// Member names match without regard to letter case, as every request does.
const bj::value* member(const bj::object& o, std::string_view name) {
  for (const auto& kv : o) {
    auto key = kv.key();
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      // Setting bit 0x20 lowers ASCII capitals; the names asked for are lower-case letters, so
      // only that letter or its capital matches.
      same = (key[i] | 0x20) == (name[i] | 0x20);
    }
    if (same) return &kv.value();
  }
  return nullptr;
}

bool read_size(const bj::object& o, std::string_view name, std::uint16_t& out) {
  const auto* v = member(o, name);
  // An absent or null size leaves `out` as it was, which is 0 for a fresh TerminalSize.
  if (!v || v->is_null()) return true;
  std::int64_t n = 0;
  if (v->is_int64()) {
    n = v->get_int64();
  } else if (v->is_uint64()) {
    // Checked before the cast, because a value above the int64 range would turn negative.
    if (v->get_uint64() > std::numeric_limits<std::uint16_t>::max()) return false;
    n = static_cast<std::int64_t>(v->get_uint64());
  } else {
    return false;
  }
  if (n < 0 || n > std::numeric_limits<std::uint16_t>::max()) return false;
  out = static_cast<std::uint16_t>(n);
  return true;
}

}  // namespace

std::optional<TerminalSize> decode_resize_message(std::string_view message) {
  // Cheap exit for ordinary typing; JSON with leading white space is also not taken as a resize.
  if (message.empty() || message.front() != '{') return std::nullopt;
  bj::error_code ec;
  auto value = bj::parse(message, ec);
  if (ec || !value.is_object()) return std::nullopt;
  const auto& o = value.get_object();
  const auto* type = member(o, "type");
  if (!type || !type->is_string() || type->get_string() != "resize") return std::nullopt;
  TerminalSize size;
  if (!read_size(o, "cols", size.cols) || !read_size(o, "rows", size.rows)) return std::nullopt;
  return size;
}

}  // namespace lumavane::stream
