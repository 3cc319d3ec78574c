#include "kube/protobuf/object_key.hpp"

#include "kube/protobuf/wire.hpp"

namespace lumavane::kube::pb {

namespace {

// ObjectMeta is field 1 of every object; its name is field 1, its namespace 3.
constexpr std::uint32_t kMetadata = 1;
constexpr std::uint32_t kName = 1;
constexpr std::uint32_t kNamespace = 3;

// Each length-delimited field `number` of `message` up to the first field
// that cannot be read; the last one counts, as a parse merges them so.
template <class OnBytes>
void each_length_field(std::string_view message, std::uint32_t number, OnBytes on_bytes) {
  std::size_t pos = 0;
  while (pos < message.size()) {
    wire::Field f;
    if (wire::read_field(message, pos, f) != wire::Read::done) return;
    if (f.number == number && f.type == wire::WireType::length) on_bytes(f.bytes);
  }
}

}  // namespace

std::string object_key(std::string_view message) {
  std::string_view name, ns;
  each_length_field(message, kMetadata, [&](std::string_view meta) {
    each_length_field(meta, kName, [&](std::string_view v) { name = v; });
    each_length_field(meta, kNamespace, [&](std::string_view v) { ns = v; });
  });
  if (name.empty()) return {};
  return ns.empty() ? std::string(name) : std::string(ns) + "/" + std::string(name);
}

}  // namespace lumavane::kube::pb
