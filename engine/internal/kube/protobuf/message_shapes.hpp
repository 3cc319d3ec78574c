#pragma once
// Per message type, what each field number expects on the wire: made once
// per type from its descriptor and kept, so readers of the bytes look a
// field up by its number instead of searching the descriptor.

#include <vector>

#include "kube/protobuf/wire.hpp"

namespace google::protobuf {
class Descriptor;
class FieldDescriptor;
}  // namespace google::protobuf

namespace lumavane::kube::pb {

struct MessageShape;

// Kubernetes' value types, which have JSON forms of their own.
enum class ValueType { none, time, micro_time, quantity, int_or_string };

struct ExpectedField {
  const google::protobuf::FieldDescriptor* field = nullptr;  // null: not declared
  wire::WireType type = wire::WireType::varint;
  bool packable = false;                // a repeated number may come packed
  const MessageShape* inner = nullptr;  // of a message field
  // A Go struct inlined into its holder's JSON: its members are the holder's.
  bool embedded = false;
};

struct MessageShape {
  const google::protobuf::Descriptor* type = nullptr;
  ValueType value_type = ValueType::none;
  std::vector<ExpectedField> by_number;

  const ExpectedField* find(std::uint32_t number) const {
    if (number >= by_number.size() || !by_number[number].field) return nullptr;
    return &by_number[number];
  }
};

// Thread-safe; the shape lives as long as the program.
const MessageShape& shape_of(const google::protobuf::Descriptor& type);

}  // namespace lumavane::kube::pb
