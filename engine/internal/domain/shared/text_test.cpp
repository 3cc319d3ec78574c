// The shared text rules.

#include "domain/shared/text.hpp"

#include <gtest/gtest.h>

namespace lumavane::shared {
namespace {

TEST(SharedText, TrimSpaceTakesOnlyTheEnds) {
  EXPECT_EQ(TrimSpace(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace("x"), "x");
}

}  // namespace
}  // namespace lumavane::shared
