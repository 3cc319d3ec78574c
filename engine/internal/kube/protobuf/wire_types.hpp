#pragma once
// Whether the fields a message type declares arrived with their declared wire
// types, read off the bytes before they are parsed. The parser sets a field
// of another wire type aside as unknown, so its value would be silently
// missing; this tells it apart at the cost of one pass over the tags.

#include <string_view>

#include "errors/result.hpp"
#include "kube/protobuf/message_shapes.hpp"

namespace lumavane::kube::pb {

// The error for field `number` of `expected` that came as `came`.
Error wrong_wire_type(const ExpectedField& expected, std::uint32_t number, wire::WireType came);

// Checks the fields of `shape`'s type and, below them, of every declared
// message field; undeclared fields are skipped unread. Bytes that are not
// the wire format fail.
Status check_wire_types(std::string_view bytes, const MessageShape& shape);

}  // namespace lumavane::kube::pb
