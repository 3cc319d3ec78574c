#include "kube/protobuf/wire_types.hpp"

#include <string>

#include <google/protobuf/descriptor.h>

namespace lumavane::kube::pb {

Error wrong_wire_type(const ExpectedField& expected, std::uint32_t number, wire::WireType came) {
  return Error("invalid protobuf object: field " + std::string(expected.field->full_name()) + " (" +
               std::to_string(number) + ") has wire type " + std::string(wire::wire_type_name(came)));
}

namespace {

// The first field found of the wrong wire type, or the type whose bytes are
// not the wire format.
struct Fault {
  const ExpectedField* field = nullptr;
  std::uint32_t number = 0;
  wire::WireType came = wire::WireType::varint;
  const MessageShape* unreadable = nullptr;
};

// No status per message: this runs over every byte of every object read.
bool walk(std::string_view bytes, const MessageShape& shape, Fault& fault) {
  bool ok = true;
  const bool whole = wire::for_each_field(bytes, [&](const wire::Field& f) {
    const auto* e = shape.find(f.number);
    if (!e) return true;
    if (f.type != e->type && !(e->packable && f.type == wire::WireType::length)) {
      fault = {e, f.number, f.type, nullptr};
      ok = false;
      return false;
    }
    if (e->inner && f.type == wire::WireType::length && !walk(f.bytes, *e->inner, fault)) {
      ok = false;
      return false;
    }
    return true;
  });
  if (ok && !whole) {
    fault.unreadable = &shape;
    ok = false;
  }
  return ok;
}

}  // namespace

Status check_wire_types(std::string_view bytes, const MessageShape& shape) {
  Fault fault;
  if (walk(bytes, shape, fault)) return {};
  if (fault.field) return wrong_wire_type(*fault.field, fault.number, fault.came);
  return Error("invalid protobuf object: not a readable " + fault.unreadable->type->name());
}

}  // namespace lumavane::kube::pb
