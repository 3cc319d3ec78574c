#include "supervisor/json_text.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

namespace lumavane::supervisor {
namespace {

TEST(SortedMembers, SortsObjectsAtEveryDepthByByteOrder) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"message":"Internal engine error","code":-32603})", R"({"code":-32603,"message":"Internal engine error"})"},
      {R"({"b":{"z":1,"a":[{"y":1,"x":2}]},"a":null})", R"({"a":null,"b":{"a":[{"x":2,"y":1}],"z":1}})"},
      // Byte order: upper case before lower case, "_" between them.
      {R"({"b":1,"_":2,"B":3,"aa":4,"a":5})", R"({"B":3,"_":2,"a":5,"aa":4,"b":1})"},
      {R"([3,{"b":1,"a":2},"x"])", R"([3,{"a":2,"b":1},"x"])"},
      {R"("text")", R"("text")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact_json(sorted_members(boost::json::parse(c.input))), c.expected) << c.input;
  }
}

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
