/*
 * Checks framing and decoding separately, with literal bytes and no connection. The framing tests
 * feed chosen pieces and compare the frames and the count of leftover bytes; the decoding tests
 * pass single frames straight to decode_watch_event and, for an error event, on to
 * watch_event_error.
 */
#include "kube/rest/watch_framing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kube/rest/api_status.hpp"
#include "kube/rest/kube_errc.hpp"

namespace lumavane::kube {
namespace {

// Feeds `pieces` one at a time and collects every frame that comes out.
std::vector<std::string> frames_of(const std::vector<std::string>& pieces, WatchFramer& framer) {
  std::vector<std::string> out;
  for (const auto& p : pieces) {
    framer.feed(p);
    for (;;) {
      auto f = framer.next();
      // A gtest ASSERT cannot be used in a function that returns a value, so the check records the
      // failure and the next line leaves the loop.
      EXPECT_TRUE(f.ok());
      if (!f.ok() || !*f) break;
      // The frame is copied because the view is valid only until the next call on the framer.
      out.emplace_back(**f);
    }
  }
  return out;
}

TEST(WatchFramingTest, SplitsLinesWhereverTheBytesBreak) {
  struct Case {
    const char* label;
    std::vector<std::string> pieces;
    std::vector<std::string> frames;
    // Expected pending() after the last piece. In the split event row the tail {"b is left, which
    // makes 3.
    std::size_t pending;
  } cases[] = {
      {"one event per piece", {"{\"a\":1}\n", "{\"b\":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}, 0},
      {"two events in one piece", {"{\"a\":1}\n{\"b\":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}, 0},
      {"an event split across pieces", {"{\"a\"", ":1", "}\n{\"b"}, {"{\"a\":1}"}, 3},
      {"split right before the newline", {"{\"a\":1}", "\n"}, {"{\"a\":1}"}, 0},
      {"CRLF and blank lines", {"\r\n{\"a\":1}\r\n\n\n{\"b\":2}\r", "\n"}, {"{\"a\":1}", "{\"b\":2}"}, 0},
      {"byte by byte", {"{", "}", "\n", "[", "]", "\n"}, {"{}", "[]"}, 0},
      {"nothing complete yet", {"{\"a\":"}, {}, 5},
  };
  for (const auto& c : cases) {
    // Each row gets a new framer, so leftover bytes from one row cannot join the next.
    WatchFramer framer;
    EXPECT_EQ(frames_of(c.pieces, framer), c.frames) << c.label;
    EXPECT_EQ(framer.pending(), c.pending) << c.label;
  }
}

TEST(WatchFramingTest, PlainFunctionFindsTheFirstFrame) {
  auto f = next_frame("\n\n{\"x\":1}\r\nrest");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->text, "{\"x\":1}");
  // Skipped blank lines count as used: 2 newlines, 7 bytes of JSON and "\r\n" make 11.
  EXPECT_EQ(f->consumed, 11u);
  // Complete JSON is still no frame until its newline arrives.
  EXPECT_FALSE(next_frame("{\"x\":1}"));
  EXPECT_FALSE(next_frame(""));
}

TEST(WatchFramingTest, OversizedEventFails) {
  WatchFramer framer(8);
  // Ten bytes without a newline pass the limit of 8, so the failure comes before the line ends.
  framer.feed("0123456789");
  auto f = framer.next();
  ASSERT_FALSE(f.ok());
  EXPECT_TRUE(f.error().is(KubeErrc::invalid_response));
}

TEST(WatchFramingTest, LongStreamsDoNotGrowTheBuffer) {
  WatchFramer framer;
  std::string event = "{\"type\":\"ADDED\",\"object\":{}}\n";
  for (int i = 0; i < 10000; ++i) {
    // The event is 29 bytes. Once it is handed out, start_ equals the buffer size, so the next
    // feed drops it before appending.
    framer.feed(event);
    auto f = framer.next();
    ASSERT_TRUE(f.ok() && *f);
    EXPECT_EQ(framer.pending(), 0u);
  }
}

TEST(WatchFramingTest, DecodesEvents) {
  auto added = decode_watch_event(R"({"type":"ADDED","object":{"kind":"Pod","metadata":{"name":"p"}}})");
  ASSERT_TRUE(added.ok()) << added.error().text();
  EXPECT_EQ(added->type, "ADDED");
  EXPECT_EQ(added->object.at("metadata").at("name").as_string(), "p");

  // The rows follow the order of the checks in decode_watch_event: parsing, top-level object,
  // presence of a type, known type, then an object that is missing or is not a JSON object.
  const char* bad[] = {
      "not json",
      "[]",
      R"({"object":{}})",
      R"({"type":"EXPLODED","object":{}})",
      R"({"type":"ADDED"})",
      R"({"type":"ADDED","object":"x"})",
  };
  for (const char* frame : bad) {
    auto e = decode_watch_event(frame);
    ASSERT_FALSE(e.ok()) << frame;
    EXPECT_TRUE(e.error().is(KubeErrc::invalid_response)) << frame;
  }
}

TEST(WatchFramingTest, ErrorEventsCarryTheirStatus) {
  auto event = decode_watch_event(
      R"j({"type":"ERROR","object":{"kind":"Status","apiVersion":"v1","status":"Failure","message":"too old resource version: 1 (2)","reason":"Expired","code":410}})j");
  ASSERT_TRUE(event.ok());
  // The event's object is written back to JSON and read as a Status, so message, code and reason
  // must all survive the round trip.
  auto err = watch_event_error(*event);
  EXPECT_EQ(err.text(), "too old resource version: 1 (2)");
  ASSERT_NE(api_status_of(err), nullptr);
  EXPECT_EQ(api_status_of(err)->code, 410);
  EXPECT_EQ(api_status_of(err)->reason, "Expired");
}

}  // namespace
}  // namespace lumavane::kube
