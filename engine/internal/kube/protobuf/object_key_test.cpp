#include "kube/protobuf/object_key.hpp"

#include <gtest/gtest.h>

#include "kube/protobuf/wire_builder.hpp"

namespace lumavane::kube::pb {
namespace {

using namespace std::string_literals;

TEST(ObjectKey, NamesAnObjectTheDecodersCannotRead) {
  const std::string meta = build::field(1, build::field(1, "web-1") + build::field(3, "shop"));
  struct Case {
    const char* name;
    std::string message;
    std::string key;
  } cases[] = {
      {"namespaced", meta + build::field(2, "spec"), "shop/web-1"},
      {"of no namespace", build::field(1, build::field(1, "node-0")), "node-0"},
      // A spec field of the wrong type and a group after the metadata.
      {"unreadable after its metadata", meta + build::varint_field(2, 7) + build::group(3, ""), "shop/web-1"},
      {"metadata after a group", build::group(4, build::varint_field(1, 1)) + meta, "shop/web-1"},
      {"the metadata a varint", build::varint_field(1, 7), ""},
      {"no name", build::field(1, build::field(3, "shop")), ""},
      {"cut inside the metadata", meta.substr(0, meta.size() - 2), ""},
      {"not the wire format before it", "\x0c"s + meta, ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(object_key(c.message), c.key) << c.name;
}

}  // namespace
}  // namespace lumavane::kube::pb
