#include "kube/protobuf/message_shapes.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include <google/protobuf/descriptor.h>

namespace lumavane::kube::pb {

namespace gp = google::protobuf;

namespace {

constexpr std::array<std::string_view, 3> kEmbedded = {
    "lumavane.kube.pb.IngressRule.ingressRuleValue",
    "lumavane.kube.pb.ConfigMapKeySelector.localObjectReference",
    "lumavane.kube.pb.SecretKeySelector.localObjectReference",
};

ValueType value_type_of(const gp::Descriptor& type) {
  const auto& name = type.name();
  if (name == "Time") return ValueType::time;
  if (name == "MicroTime") return ValueType::micro_time;
  if (name == "Quantity") return ValueType::quantity;
  if (name == "IntOrString") return ValueType::int_or_string;
  return ValueType::none;
}

wire::WireType declared_wire_type(const gp::FieldDescriptor& f) {
  switch (f.type()) {
    case gp::FieldDescriptor::TYPE_FIXED64:
    case gp::FieldDescriptor::TYPE_SFIXED64:
    case gp::FieldDescriptor::TYPE_DOUBLE:
      return wire::WireType::fixed64;
    case gp::FieldDescriptor::TYPE_FIXED32:
    case gp::FieldDescriptor::TYPE_SFIXED32:
    case gp::FieldDescriptor::TYPE_FLOAT:
      return wire::WireType::fixed32;
    case gp::FieldDescriptor::TYPE_STRING:
    case gp::FieldDescriptor::TYPE_BYTES:
    case gp::FieldDescriptor::TYPE_MESSAGE:
      return wire::WireType::length;
    case gp::FieldDescriptor::TYPE_GROUP:
      return wire::WireType::start_group;
    default:
      return wire::WireType::varint;
  }
}

class Shapes {
 public:
  const MessageShape& of(const gp::Descriptor& type) {
    std::lock_guard lock(mu_);
    return make(type);
  }

 private:
  const MessageShape& make(const gp::Descriptor& type) {
    if (auto found = shapes_.find(&type); found != shapes_.end()) return *found->second;
    // Entered before its fields, so a type that holds itself ends here.
    auto& shape = *shapes_.emplace(&type, std::make_unique<MessageShape>()).first->second;
    shape.type = &type;
    shape.value_type = value_type_of(type);
    int top = 0;
    for (int i = 0; i < type.field_count(); ++i) top = std::max(top, type.field(i)->number());
    std::vector<ExpectedField> by_number(static_cast<std::size_t>(top) + 1);
    for (int i = 0; i < type.field_count(); ++i) {
      const auto* f = type.field(i);
      auto& e = by_number[static_cast<std::size_t>(f->number())];
      e.field = f;
      e.type = declared_wire_type(*f);
      e.packable = f->is_repeated() && e.type != wire::WireType::length;
      e.embedded = std::find(kEmbedded.begin(), kEmbedded.end(), f->full_name()) != kEmbedded.end();
      if (f->message_type()) e.inner = &make(*f->message_type());
    }
    shape.by_number = std::move(by_number);
    return shape;
  }

  std::mutex mu_;
  std::unordered_map<const gp::Descriptor*, std::unique_ptr<MessageShape>> shapes_;
};

}  // namespace

const MessageShape& shape_of(const gp::Descriptor& type) {
  static Shapes all;
  return all.of(type);
}

}  // namespace lumavane::kube::pb
