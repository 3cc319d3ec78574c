#pragma once
// The protobuf wire format at its lowest: tags, varints and whole fields read
// from bytes that may stop anywhere. Sans-io; the readers of envelopes, lists
// and watch frames stand on it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumavane::kube::wire {

enum class WireType : std::uint8_t { varint = 0, fixed64 = 1, length = 2, start_group = 3, end_group = 4, fixed32 = 5 };

struct Field {
  std::uint32_t number = 0;
  WireType type = WireType::varint;  // start_group for a whole group
  std::uint64_t value = 0;           // of varint and fixed fields
  std::string_view bytes;            // of length-delimited fields; a group's fields
};

// done: read, and `pos` moved past it; more: the bytes stop inside it; bad:
// not the wire format (an over-long varint, field number 0, an end of group
// without its start or one of another number, groups nested too deep).
enum class Read { done, more, bad };

// Groups nested deeper than this are not read.
inline constexpr int kMaxGroupDepth = 64;

Read read_varint(std::string_view bytes, std::size_t& pos, std::uint64_t& out);
Read read_tag(std::string_view bytes, std::size_t& pos, std::uint32_t& number, WireType& type);
// A whole field; a group is read up to its end, so that a reader can skip it
// as it skips any field it does not know.
Read read_field(std::string_view bytes, std::size_t& pos, Field& out);

// "varint", "length-delimited", ... for error texts.
std::string_view wire_type_name(WireType type);

// Walks the fields of a whole message; false on the first that is not well
// formed (including one cut short by the message's end).
template <class OnField>
bool for_each_field(std::string_view message, OnField on_field) {
  std::size_t pos = 0;
  while (pos < message.size()) {
    Field f;
    if (read_field(message, pos, f) != Read::done) return false;
    if (!on_field(f)) return false;
  }
  return true;
}

}  // namespace lumavane::kube::wire
