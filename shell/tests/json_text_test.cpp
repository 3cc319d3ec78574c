#include "supervisor/json_text.hpp"

#include <gtest/gtest.h>

namespace lumavane::supervisor {
namespace {

TEST(RepairUtf8, ReplacesEachInvalidByteAndKeepsValidText) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3", r},                          // truncated sequence at the end
      {"\xC0\xAF", r + r},                  // overlong form
      {"\xED\xA0\x80", r + r + r},          // surrogate half
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"x\xE2\x82y", "x" + r + r + "y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair_utf8(c.input), c.expected);
    // Valid text is passed on as it is, without the repair.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
  }
}

TEST(IsValidUtf8, FindsABadByteAfterLongAsciiRuns) {
  const std::string ascii(37, 'a');
  EXPECT_TRUE(is_valid_utf8(ascii));
  EXPECT_TRUE(is_valid_utf8(ascii + "\xC3\xA9" + ascii));
  EXPECT_FALSE(is_valid_utf8(ascii + "\xFF"));
  EXPECT_FALSE(is_valid_utf8(ascii + "\xE2\x82" + ascii));
  EXPECT_FALSE(is_valid_utf8(std::string(16, 'a') + "\x80" + std::string(16, 'a')));
}

}  // namespace
}  // namespace lumavane::supervisor
