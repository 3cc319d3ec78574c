/*
 * Checks both formatters with tables of inputs and expected texts, mostly placed at or just beside
 * the points where the unit changes.
 */
#include "cluster/summary/format.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace lumavane::cluster::summary {
namespace {

constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t s = 1000 * ms;
constexpr std::int64_t h = 3600 * s;

// The largest int64 is about 9.22e18 nanoseconds, which is 106751 whole days.
TEST(FormatAge, EachUnitTruncatesAtItsThreshold) {
  struct Case {
    std::int64_t d;
    const char* text;
  } cases[] = {
      {0, "0s"},
      {59 * s + 900 * ms, "59s"},
      {60 * s, "1m"},
      {3599 * s, "59m"},
      {3600 * s, "1h"},
      {86'399 * s, "23h"},
      {86'400 * s, "1d"},
      {47 * h + 59 * 60 * s, "1d"},
      {41 * 24 * h + 5 * h, "41d"},
      // A creation time ahead of the clock stays in (negative) seconds.
      {-1500 * ms, "-1s"},
      {-2 * h, "-7200s"},
      {std::numeric_limits<std::int64_t>::max(), "106751d"},
  };
  // The raw input is streamed into the failure message, because the loop reports the same source
  // line for every case.
  for (const auto& c : cases) EXPECT_EQ(formatAge(c.d), c.text) << c.d;
}

// 1,048,575 is one byte short of 1Mi: the unit is chosen by integer division, so it stays in Ki,
// and only the printing rounds 1023.999 up to 1024.0.
TEST(FormatBytes, BytesBelowOneKibiThenOneDecimalAndUnit) {
  struct Case {
    std::int64_t n;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {-5, "-5 B"},
      {1024, "1.0Ki"},
      {1536, "1.5Ki"},
      {1'048'575, "1024.0Ki"},
      {1'048'576, "1.0Mi"},
      {268'435'456, "256.0Mi"},
      {5LL * 1024 * 1024 * 1024, "5.0Gi"},
      {std::numeric_limits<std::int64_t>::max(), "8.0Ei"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatBytes(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace lumavane::cluster::summary
