/*
 * Tests the line framing by playing the reader: frame() copies chunks into the offered space,
 * commits them and takes out events until more input is needed. Table cases run on small buffers,
 * so that growth, moving of leftover bytes and the limit are reached with short texts.
 */
#include "ipc/line_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace lumavane::ipc {
namespace {

// Feeds the chunks as reads of at most the offered space and lists what comes
// out; an overlong line shows as "<overlong>".
std::vector<std::string> frame(LineBuffer& buf, const std::vector<std::string>& chunks) {
  std::vector<std::string> out;
  auto drain = [&] {
    for (;;) {
      auto e = buf.next();
      if (e.kind == LineBuffer::Event::need_more) return;
      out.push_back(e.kind == LineBuffer::Event::line ? std::string(e.text) : "<overlong>");
    }
  };
  for (const auto& chunk : chunks) {
    std::string_view rest = chunk;
    while (!rest.empty()) {
      auto room = buf.space();
      // An empty space here would make the loop spin forever, as n would be 0.
      EXPECT_FALSE(room.empty());
      auto n = std::min(room.size(), rest.size());
      std::memcpy(room.data(), rest.data(), n);
      buf.commit(n);
      rest.remove_prefix(n);
      // Draining after each commit matters: space() promises room only once next() has said
      // need_more.
      drain();
    }
  }
  // finish() yields nothing when the input ended inside an overlong line, so such a line is listed
  // once, not twice.
  auto last = buf.finish();
  if (last.kind == LineBuffer::Event::line) out.push_back(std::string(last.text));
  return out;
}

TEST(LineBuffer, SplitsLinesAcrossReads) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one line", {"abc\n"}, {"abc"}},
      {"last line without line feed", {"abc\ndef"}, {"abc", "def"}},
      {"line split over reads", {"ab", "c\nd", "ef\n"}, {"abc", "def"}},
      {"carriage return before line feed dropped", {"abc\r\n"}, {"abc"}},
      {"carriage return elsewhere kept", {"a\rb\n"}, {"a\rb"}},
      {"carriage return at end of input dropped", {"abc\r"}, {"abc"}},
      {"empty lines are lines", {"\n\r\n\n"}, {"", "", ""}},
      {"carriage return split from its line feed", {"abc\r", "\n"}, {"abc"}},
      {"no input", {}, {}},
  };
  for (const auto& c : cases) {
    // Starting at 4 bytes under a limit of 64, a line such as "abc\r\n" already forces the buffer
    // to grow.
    LineBuffer buf(4, 64);
    EXPECT_EQ(frame(buf, c.chunks), c.lines) << c.name;
  }
}

TEST(LineBuffer, GrowsToTheLimitAndSkipsLongerLines) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const std::string fits(15, 'x');  // 15 bytes and its line feed fill the 16-byte limit
  const std::string too_long(16, 'y');
  const Case cases[] = {
      {"line that fits with its line feed", {fits + "\n"}, {fits}},
      {"line one byte too long", {too_long + "\nnext\n"}, {"<overlong>", "next"}},
      {"long line spread over many reads", {"a", too_long, too_long, "b\n", "ok\n"}, {"<overlong>", "ok"}},
      {"long line at end of input", {"ok\n", too_long + too_long}, {"ok", "<overlong>"}},
      {"long line after a short one in the same read", {"ok\n" + too_long + "\nlast"}, {"ok", "<overlong>", "last"}},
  };
  for (const auto& c : cases) {
    // A new buffer for each case, since skipping and capacity carry over between calls.
    LineBuffer buf(4, 16);
    EXPECT_EQ(frame(buf, c.chunks), c.lines) << c.name;
    // Even a line of 34 bytes must not push the buffer past its limit.
    EXPECT_LE(buf.capacity(), 16u) << c.name;
  }
}

TEST(LineBuffer, KeepsItsInitialSizeForShortLines) {
  LineBuffer buf(8, 64);
  std::vector<std::string> chunks(50, "abc\n");
  EXPECT_EQ(frame(buf, chunks).size(), 50u);
  // Two 4-byte lines fill the 8 bytes. Both have been handed out by then, so the next space()
  // starts over at the front instead of growing.
  EXPECT_EQ(buf.capacity(), 8u);
}

}  // namespace
}  // namespace lumavane::ipc
