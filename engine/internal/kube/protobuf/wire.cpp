#include "kube/protobuf/wire.hpp"

namespace lumavane::kube::wire {

Read read_varint(std::string_view bytes, std::size_t& pos, std::uint64_t& out) {
  // Most varints (tags, lengths, small numbers) are one byte.
  if (pos < bytes.size() && static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
    out = static_cast<std::uint8_t>(bytes[pos++]);
    return Read::done;
  }
  std::uint64_t value = 0;
  std::size_t at = pos;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= bytes.size()) return Read::more;
    const auto byte = static_cast<std::uint8_t>(bytes[at++]);
    // The tenth byte may only hold the top bit of 64.
    if (shift == 63 && byte > 1) return Read::bad;
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) {
      out = value;
      pos = at;
      return Read::done;
    }
  }
  return Read::bad;
}

Read read_tag(std::string_view bytes, std::size_t& pos, std::uint32_t& number, WireType& type) {
  std::size_t at = pos;
  std::uint64_t tag = 0;
  if (auto r = read_varint(bytes, at, tag); r != Read::done) return r;
  const auto t = static_cast<std::uint8_t>(tag & 7);
  const auto n = tag >> 3;
  if (n == 0 || n > 0x1fffffff || t > 5) return Read::bad;
  number = static_cast<std::uint32_t>(n);
  type = static_cast<WireType>(t);
  pos = at;
  return Read::done;
}

namespace {

Read read_field_at(std::string_view bytes, std::size_t& pos, Field& out, int depth);

// The fields of a group whose start tag ends at `at`, up to its end tag:
// `at` moves past that, `fields_end` to where the end tag begins.
Read read_group(std::string_view bytes, std::size_t& at, std::uint32_t number, int depth, std::size_t& fields_end) {
  if (depth >= kMaxGroupDepth) return Read::bad;
  for (;;) {
    std::size_t tag_end = at;
    std::uint32_t n = 0;
    WireType t{};
    if (auto r = read_tag(bytes, tag_end, n, t); r != Read::done) return r;
    if (t == WireType::end_group) {
      if (n != number) return Read::bad;
      fields_end = at;
      at = tag_end;
      return Read::done;
    }
    Field inner;
    if (auto r = read_field_at(bytes, at, inner, depth + 1); r != Read::done) return r;
  }
}

Read read_field_at(std::string_view bytes, std::size_t& pos, Field& out, int depth) {
  std::size_t at = pos;
  Field f;
  if (auto r = read_tag(bytes, at, f.number, f.type); r != Read::done) return r;
  switch (f.type) {
    case WireType::varint:
      if (auto r = read_varint(bytes, at, f.value); r != Read::done) return r;
      break;
    case WireType::fixed64:
    case WireType::fixed32: {
      const std::size_t width = f.type == WireType::fixed64 ? 8 : 4;
      if (bytes.size() - at < width) return Read::more;
      for (std::size_t i = 0; i < width; ++i) {
        f.value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
      }
      at += width;
      break;
    }
    case WireType::length: {
      std::uint64_t length = 0;
      if (auto r = read_varint(bytes, at, length); r != Read::done) return r;
      if (length > bytes.size() - at) return Read::more;
      f.bytes = bytes.substr(at, static_cast<std::size_t>(length));
      at += static_cast<std::size_t>(length);
      break;
    }
    case WireType::start_group: {
      const std::size_t fields_start = at;
      std::size_t fields_end = at;
      if (auto r = read_group(bytes, at, f.number, depth, fields_end); r != Read::done) return r;
      f.bytes = bytes.substr(fields_start, fields_end - fields_start);
      break;
    }
    case WireType::end_group:
      return Read::bad;
  }
  out = f;
  pos = at;
  return Read::done;
}

}  // namespace

Read read_field(std::string_view bytes, std::size_t& pos, Field& out) { return read_field_at(bytes, pos, out, 0); }

std::string_view wire_type_name(WireType type) {
  switch (type) {
    case WireType::varint:
      return "varint";
    case WireType::fixed64:
      return "64-bit";
    case WireType::length:
      return "length-delimited";
    case WireType::start_group:
    case WireType::end_group:
      return "group";
    case WireType::fixed32:
      return "32-bit";
  }
  return "unknown";
}

}  // namespace lumavane::kube::wire
