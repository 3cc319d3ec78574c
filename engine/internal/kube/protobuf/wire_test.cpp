#include "kube/protobuf/wire.hpp"

#include <gtest/gtest.h>

#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/wire_builder.hpp"

namespace lumavane::kube::pb {
namespace {

using namespace std::string_literals;

TEST(Wire, FieldsReadWholeOrAskForMore) {
  struct Case {
    const char* name;
    std::string bytes;
    wire::Read read;
    std::uint32_t number;
    std::uint64_t value;
    std::string_view contents;
  } cases[] = {
      {"varint", "\x08\x96\x01"s, wire::Read::done, 1, 150, ""},
      {"length-delimited",
       "\x12\x03"
       "abc"s,
       wire::Read::done, 2, 0, "abc"},
      {"fixed32", "\x1d\x01\x00\x00\x00"s, wire::Read::done, 3, 1, ""},
      {"fixed64", "\x21\x02\x00\x00\x00\x00\x00\x00\x00"s, wire::Read::done, 4, 2, ""},
      {"cut in the tag", "\x80"s, wire::Read::more, 0, 0, ""},
      {"cut in the length", "\x12"s, wire::Read::more, 0, 0, ""},
      {"cut in the contents",
       "\x12\x03"
       "ab"s,
       wire::Read::more, 0, 0, ""},
      {"cut in a fixed64", "\x21\x02\x00"s, wire::Read::more, 0, 0, ""},
      {"field number 0", "\x02\x00"s, wire::Read::bad, 0, 0, ""},
      // Field 1 as a group holding field 1 = 1; then with a group inside.
      {"a group", "\x0b\x08\x01\x0c"s, wire::Read::done, 1, 0, "\x08\x01"},
      {"nested groups", "\x0b\x13\x08\x01\x14\x0c"s, wire::Read::done, 1, 0, "\x13\x08\x01\x14"},
      {"cut in a group", "\x0b\x08\x01"s, wire::Read::more, 0, 0, ""},
      {"a group ended by another number", "\x0b\x08\x01\x14"s, wire::Read::bad, 0, 0, ""},
      {"an end of group alone", "\x0c"s, wire::Read::bad, 0, 0, ""},
      {"groups nested too deep", std::string(wire::kMaxGroupDepth + 1, '\x0b'), wire::Read::bad, 0, 0, ""},
      {"wire type 6", "\x0e"s, wire::Read::bad, 0, 0, ""},
      {"varint of eleven bytes", "\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x80\x01"s, wire::Read::bad, 0, 0, ""},
      {"tenth byte above one bit", "\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02"s, wire::Read::bad, 0, 0, ""},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    wire::Field f;
    EXPECT_EQ(wire::read_field(c.bytes, pos, f), c.read) << c.name;
    if (c.read != wire::Read::done) {
      EXPECT_EQ(pos, 0u) << c.name << ": an unfinished read does not move";
      continue;
    }
    EXPECT_EQ(pos, c.bytes.size()) << c.name;
    EXPECT_EQ(f.number, c.number) << c.name;
    EXPECT_EQ(f.value, c.value) << c.name;
    EXPECT_EQ(f.bytes, c.contents) << c.name;
  }
}

TEST(Wire, LargestVarintRoundTrips) {
  const auto bytes = build::varint(~std::uint64_t{0});
  std::size_t pos = 0;
  std::uint64_t v = 0;
  ASSERT_EQ(wire::read_varint(bytes, pos, v), wire::Read::done);
  EXPECT_EQ(v, ~std::uint64_t{0});
}

TEST(Envelope, OpensOrSaysWhy) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;  // nullptr: opens
  } cases[] = {
      {"pod", build::envelope("v1", "Pod", "\x0a\x00"s), nullptr},
      {"no magic", "{\"kind\":\"Pod\"}", "no envelope"},
      {"other magic byte", "k8s\x01"s + build::field(2, "x"), "no envelope"},
      {"no object", std::string(kEnvelopeMagic) + build::field(1, build::field(2, "Pod")), "holds no object"},
      {"raw as a varint", std::string(kEnvelopeMagic) + build::varint_field(2, 7), "field 2 has wire type varint"},
      {"kind as a varint",
       std::string(kEnvelopeMagic) + build::field(1, build::varint_field(2, 1)) + build::field(2, ""),
       "type meta field 2 has wire type varint"},
      {"compressed", build::envelope("v1", "Pod", "") + build::field(3, "gzip"), "content encoding \"gzip\""},
      {"json inside", build::envelope("v1", "Pod", "{}") + build::field(4, "application/json"), "not protobuf"},
      {"cut short", build::envelope("v1", "Pod", "abcdef").substr(0, 20), "malformed envelope"},
  };
  for (const auto& c : cases) {
    auto opened = open_envelope(c.bytes);
    if (!c.error) {
      ASSERT_TRUE(opened) << c.name << ": " << opened.error().text();
      EXPECT_EQ(opened->kind, "Pod") << c.name;
      EXPECT_EQ(opened->api_version, "v1") << c.name;
      continue;
    }
    ASSERT_FALSE(opened) << c.name;
    EXPECT_NE(opened.error().text().find(c.error), std::string::npos) << c.name << ": " << opened.error().text();
  }
}

TEST(Envelope, MediaTypes) {
  EXPECT_TRUE(is_protobuf_media_type("application/vnd.kubernetes.protobuf"));
  EXPECT_TRUE(is_protobuf_media_type("application/vnd.kubernetes.protobuf;stream=watch"));
  EXPECT_TRUE(is_protobuf_media_type(" Application/VND.kubernetes.protobuf ; stream=watch"));
  EXPECT_FALSE(is_protobuf_media_type("application/json"));
  EXPECT_FALSE(is_protobuf_media_type("application/vnd.kubernetes.protobuf.x"));
  EXPECT_FALSE(is_protobuf_media_type(""));
}

}  // namespace
}  // namespace lumavane::kube::pb
