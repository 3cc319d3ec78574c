/*
 * Checks that quantity texts such as "1.5Gi" are read into a value, converted to whole units and
 * to thousandths, and written back in one canonical form. The first test compares those three
 * readings with a table, the second feeds canonical text through the parser again, and the last
 * lists texts that must be refused.
 */
#include "kube/util/quantity.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace lumavane::kube {
namespace {

struct QuantityCase {
  const char* text;
  std::int64_t milli;
  std::int64_t whole;
  const char* canonical;
};

TEST(Quantity, ParsesConvertsAndWritesCanonicalText) {
  // Results beyond int64 are held at its maximum instead of wrapping: 8Ei is 2^63, one more than
  // int64 can hold, yet its canonical text stays exact.
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  // Both conversions round away from zero: "1.5" gives 2 whole units, "-1.5" gives -2, and
  // "0.0001" gives 1 thousandth rather than 0.
  const QuantityCase cases[] = {
      {"250m", 250, 1, "250m"},
      {"1", 1000, 1, "1"},
      {"1.5", 1500, 2, "1500m"},
      {".5", 500, 1, "500m"},
      {"5.", 5000, 5, "5"},
      {"+5", 5000, 5, "5"},
      {"0.0001", 1, 1, "100u"},
      {"0.0000000001", 1, 1, "1n"},  // finer than a nano unit rounds up to one
      {"1n", 1, 1, "1n"},
      {"1000m", 1000, 1, "1"},
      {"1500000000", 1500000000000, 1500000000, "1500M"},
      {"1000000", 1000000000, 1000000, "1M"},
      {"128Mi", 134217728000, 134217728, "128Mi"},
      {"1024Ki", 1048576000, 1048576, "1Mi"},
      {"1.5Gi", 1610612736000, 1610612736, "1536Mi"},
      {"0.5Ki", 512000, 512, "512"},  // binary below 1024 is written decimally
      {"1023Ki", 1047552000, 1047552, "1023Ki"},
      {"1024", 1024000, 1024, "1024"},
      {"1e3", 1000000, 1000, "1e3"},
      {"1.5e3", 1500000, 1500, "1500"},
      {"1E3", 1000000, 1000, "1e3"},
      {"1e-3", 1, 1, "1e-3"},
      {"2k", 2000000, 2000, "2k"},
      {"1000E", max, max, "1000E"},
      {"8Ei", max, max, "8Ei"},
      {"-1.5", -1500, -2, "-1500m"},
      {"0", 0, 0, "0"},
      {"0Gi", 0, 0, "0"},
      {"-0.000", 0, 0, "0"},
      {"000123", 123000, 123, "123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto q = Quantity::parse(c.text);
    ASSERT_TRUE(q.ok()) << q.error().text();
    EXPECT_EQ(q->milli_value(), c.milli);
    EXPECT_EQ(q->value(), c.whole);
    EXPECT_EQ(q->canonical(), c.canonical);
  }
}

TEST(Quantity, CanonicalTextReadsBackAsTheSameValue) {
  // 1.25e-2 is 12.5 thousandths and 7e20 lies above int64, so milli_value alone could hide a lost
  // digit; the canonical texts are compared as well.
  for (const char* text : {"1.5Gi", "0.3", "1.25e-2", "7e20", "3.000001k"}) {
    SCOPED_TRACE(text);
    auto q = Quantity::parse(text);
    ASSERT_TRUE(q.ok());
    auto again = Quantity::parse(q->canonical());
    ASSERT_TRUE(again.ok()) << q->canonical();
    EXPECT_EQ(again->canonical(), q->canonical());
    EXPECT_EQ(again->milli_value(), q->milli_value());
  }
}

TEST(Quantity, RejectsMalformedText) {
  // Suffix case matters: "2k" is read above, while "1K" and "1ki" are refused.
  for (const char* text : {"", "abc", "1K", "1ki", "1 Mi", " 1", "--1", "1.2.3", ".", "Mi", "1e", "1e+", "1Mi3",
                           "1e1000", "1234567890123456789012345678901", "1e30Ei"}) {
    SCOPED_TRACE(text);
    auto q = Quantity::parse(text);
    EXPECT_FALSE(q.ok());
  }
  auto q = Quantity::parse("12 cores");
  ASSERT_FALSE(q.ok());
  EXPECT_EQ(q.error().text(), "invalid quantity \"12 cores\"");
}

}  // namespace
}  // namespace lumavane::kube
