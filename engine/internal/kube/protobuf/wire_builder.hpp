#pragma once
// Bytes of the protobuf wire built field by field, for the tables of the
// reader tests and the seeds of the decoder fuzz target.

#include <cstdint>
#include <string>
#include <string_view>

#include "kube/protobuf/envelope.hpp"

namespace lumavane::kube::pb::build {

inline std::string varint(std::uint64_t v) {
  std::string out;
  do {
    auto byte = static_cast<char>(v & 0x7f);
    v >>= 7;
    if (v) byte = static_cast<char>(byte | 0x80);
    out.push_back(byte);
  } while (v);
  return out;
}

// A length-delimited field.
inline std::string field(std::uint32_t number, std::string_view bytes) {
  return varint((std::uint64_t{number} << 3) | 2) + varint(bytes.size()) + std::string(bytes);
}

inline std::string varint_field(std::uint32_t number, std::uint64_t v) {
  return varint(std::uint64_t{number} << 3) + varint(v);
}

// A group: its start tag, `fields`, its end tag.
inline std::string group(std::uint32_t number, std::string_view fields) {
  return varint((std::uint64_t{number} << 3) | 3) + std::string(fields) + varint((std::uint64_t{number} << 3) | 4);
}

// The magic and a runtime.Unknown of `kind` around `raw`.
inline std::string envelope(std::string_view api_version, std::string_view kind, std::string_view raw) {
  return std::string(kEnvelopeMagic) + field(1, field(1, api_version) + field(2, kind)) + field(2, raw);
}

// A list of `items` with a continue token, in its envelope.
inline std::string list(std::string_view kind, const std::string& items, std::string_view continue_token = {},
                        std::string_view resource_version = "100") {
  return envelope("v1", kind, field(1, field(2, resource_version) + field(3, continue_token)) + items);
}

// One watch frame: its length, then the WatchEvent around an enveloped object.
inline std::string frame(std::string_view type, std::string_view kind, std::string_view raw) {
  const std::string event = field(1, type) + field(2, field(1, envelope("v1", kind, raw)));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((event.size() >> shift) & 0xff));
  return out + event;
}

}  // namespace lumavane::kube::pb::build
