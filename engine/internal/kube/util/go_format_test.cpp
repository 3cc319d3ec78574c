#include "kube/util/go_format.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace lumavane::kube {
namespace {

// What strconv.FormatFloat(v, 'g', -1, bits) answers.
TEST(GoFormat, ShortestDigitsInGosGeneralForm) {
  struct Case {
    double v;
    int bits;
    const char* want;
  };
  const Case cases[] = {
      {0, 64, "0"},
      {-0.0, 64, "-0"},
      {1, 64, "1"},
      {1.5, 32, "1.5"},
      {100000, 64, "100000"},
      {1e6, 64, "1e+06"},
      {123456789, 64, "1.23456789e+08"},
      {123456789, 32, "1.2345679e+08"},
      {0.1, 32, "0.1"},
      {0.1, 64, "0.1"},
      {0.0001, 64, "0.0001"},
      {0.00001, 64, "1e-05"},
      {-2.5e-7, 64, "-2.5e-07"},
      {3.14159265358979, 32, "3.1415927"},
      {1e21, 64, "1e+21"},
      {1e100, 64, "1e+100"},
      {8080, 64, "8080"},
      {std::numeric_limits<double>::infinity(), 32, "+Inf"},
      {-std::numeric_limits<double>::infinity(), 64, "-Inf"},
      {std::nan(""), 64, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(go_format_float(c.v, c.bits), c.want) << c.v << " bits " << c.bits;
}

}  // namespace
}  // namespace lumavane::kube
