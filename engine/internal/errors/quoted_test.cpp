// The quoted texts of the engine's messages.

#include "errors/quoted.hpp"

#include <gtest/gtest.h>

namespace lumavane {
namespace {

TEST(Quoted, EscapesWhatCannotBeReadPlainly) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"cluster scope", R"("cluster scope")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"tab\there\nnl\r\v\f\a\b", R"("tab\there\nnl\r\v\f\a\b")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x1b[0m\x7f", R"("\x1b[0m\x7f")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // Not UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate.
      {"\x80", R"("\x80")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xc2\x85", R"("\u0085")"},
  };
  for (const auto& c : cases) EXPECT_EQ(lumavane::quoted(c.in), c.want) << c.in;
}

TEST(Quoted, ValidUTF8) {
  EXPECT_TRUE(valid_utf8(""));
  EXPECT_TRUE(valid_utf8("plain \xc3\xa9 \xf4\x8f\xbf\xbf"));
  for (const char* bad : {"\x80", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"})
    EXPECT_FALSE(valid_utf8(bad)) << bad;
}

}  // namespace
}  // namespace lumavane
