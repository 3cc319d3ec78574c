#include "kube/protobuf/watch_frames.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kube/protobuf/wire_builder.hpp"

namespace lumavane::kube::pb {
namespace {

using namespace std::string_literals;

std::string with_length(const std::string& event) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((event.size() >> shift) & 0xff));
  return out + event;
}

TEST(ProtobufWatchFrames, FramesComeOutWhateverThePieces) {
  const auto stream = build::frame("ADDED", "Pod", "one") + build::frame("DELETED", "Pod", "two");
  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, stream.size()}) {
    FrameReader reader;
    std::vector<WatchFrame> events;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      reader.feed(std::string_view(stream).substr(at, piece));
      for (;;) {
        auto next = reader.next();
        ASSERT_TRUE(next) << next.error().text();
        if (!*next) break;
        auto event = decode_watch_frame(**next);
        ASSERT_TRUE(event) << event.error().text();
        events.push_back(std::move(*event));
      }
    }
    ASSERT_EQ(events.size(), 2u) << piece;
    EXPECT_EQ(events[0].type, "ADDED");
    EXPECT_EQ(events[0].kind, "Pod");
    EXPECT_EQ(events[0].raw, "one");
    EXPECT_EQ(events[1].type, "DELETED");
    EXPECT_EQ(events[1].raw, "two");
    EXPECT_EQ(reader.pending(), 0u);
  }
}

TEST(ProtobufWatchFrames, UnfinishedFrameIsPending) {
  const auto stream = build::frame("ADDED", "Pod", "one");
  FrameReader reader;
  reader.feed(std::string_view(stream).substr(0, stream.size() - 1));
  auto next = reader.next();
  ASSERT_TRUE(next);
  EXPECT_FALSE(*next);
  EXPECT_EQ(reader.pending(), stream.size() - 1);
}

TEST(ProtobufWatchFrames, OversizedFrameFails) {
  FrameReader reader(16);
  reader.feed("\x00\x00\x01\x00"s);
  auto next = reader.next();
  ASSERT_FALSE(next);
  EXPECT_NE(next.error().text().find("larger than 16"), std::string::npos) << next.error().text();
}

TEST(ProtobufWatchFrames, BadEventsFailWithTheirReason) {
  const auto object = build::field(2, build::field(1, build::envelope("v1", "Pod", "x")));
  struct Case {
    const char* name;
    std::string event;
    const char* error;
  } cases[] = {
      {"no type", object, "no type"},
      {"unknown type", build::field(1, "RENAMED") + object, "unknown type \"RENAMED\""},
      {"no object", build::field(1, "ADDED"), "no object"},
      {"type as a varint", build::varint_field(1, 3) + object, "field 1 has wire type varint"},
      {"raw as a varint", build::field(1, "ADDED") + build::field(2, build::varint_field(1, 3)),
       "the object has wire type varint"},
      {"object without envelope", build::field(1, "ADDED") + build::field(2, build::field(1, "{\"kind\":\"Pod\"}")),
       "no envelope"},
      {"cut short", (build::field(1, "ADDED") + object).substr(0, 12), "malformed frame"},
  };
  for (const auto& c : cases) {
    auto event = decode_watch_frame(c.event);
    ASSERT_FALSE(event) << c.name;
    EXPECT_NE(event.error().text().find(c.error), std::string::npos) << c.name << ": " << event.error().text();
  }
  // A frame of the right length around a bad event fails at decoding, not framing.
  FrameReader reader;
  reader.feed(with_length(cases[0].event));
  auto next = reader.next();
  ASSERT_TRUE(next && *next);
  EXPECT_FALSE(decode_watch_frame(**next));
}

}  // namespace
}  // namespace lumavane::kube::pb
