#include "errors/excerpt.hpp"

#include <gtest/gtest.h>

namespace lumavane {
namespace {

TEST(Excerpt, ShortTextsStayWholeAndLongOnesAreCutWithTheirSize) {
  EXPECT_EQ(excerpt(""), "");
  EXPECT_EQ(excerpt(std::string(1024, 'x')), std::string(1024, 'x'));
  const auto cut = excerpt(std::string(8388608, 'x'));
  EXPECT_EQ(cut, std::string(1024, 'x') + "... (8388608 bytes)");
  EXPECT_EQ(excerpt("abcdef", 3), "abc... (6 bytes)");
}

TEST(Excerpt, NoCharacterIsSplit) {
  // "é" is two bytes: a cut inside it backs off to before it.
  EXPECT_EQ(excerpt("ab\xC3\xA9z", 3), "ab... (5 bytes)");
  EXPECT_EQ(excerpt("ab\xC3\xA9z", 4), "ab\xC3\xA9... (5 bytes)");
}

}  // namespace
}  // namespace lumavane
