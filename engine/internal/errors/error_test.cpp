/*
 * Tests how an error renders its chain of messages, how codes and details are found through
 * wrapped errors, and how Result and Status hold either outcome. Each test builds its own errors
 * and shares nothing with the others. The text cases form a table whose names show up when a case
 * fails.
 */
#include "errors/error.hpp"
#include "errors/result.hpp"

#include <gtest/gtest.h>

namespace lumavane {
namespace {

struct Tag : ErrorDetail {
  int n = 0;
  explicit Tag(int v) : n(v) {}
};

TEST(ErrorText, JoinsLevelsAndSkipsEmptyMessages) {
  struct Case {
    const char* name;
    Error err;
    std::string want;
  };
  const Case cases[] = {
      {"message only", Error("boom"), "boom"},
      {"wrapped", Error::wrap(Error("refused"), "failed to list pods"), "failed to list pods: refused"},
      {"empty outer message", Error::wrap(Error("refused"), ""), "refused"},
      {"code text", Error::from_code(std::make_error_code(std::errc::connection_refused)),
       std::make_error_code(std::errc::connection_refused).message()},
      {"code with message", Error::from_code(std::make_error_code(std::errc::timed_out), "dial"), "dial"},
      {"three levels", Error::wrap(Error::wrap(Error("c"), "b"), "a"), "a: b: c"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.err.text(), c.want) << c.name;
}

TEST(ErrorChain, FindsCodesAndDetailsAnywhereBelow) {
  Error base = Error::from_code(std::make_error_code(std::errc::timed_out));
  // The code sits in the innermost error and the Tag one level up, so the lookups from `top` must
  // pass through one and two levels.
  Error tagged = Error::with_detail(Tag(7), "tagged", base);
  Error top = Error::wrap(tagged, "outer");

  EXPECT_TRUE(top.is(std::errc::timed_out));
  EXPECT_FALSE(top.is(std::errc::connection_refused));
  ASSERT_NE(top.find<Tag>(), nullptr);
  EXPECT_EQ(top.find<Tag>()->n, 7);
  // detail() looks at the outermost error alone, unlike find(): `top` comes from a plain wrap and
  // carries no Tag itself.
  EXPECT_EQ(top.detail<Tag>(), nullptr);
  EXPECT_EQ(Error("plain").find<Tag>(), nullptr);
}

TEST(ResultTest, HoldsValueOrError) {
  Result<int> good = 3;
  Result<int> bad = Error("nope");
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "nope");

  Status fine;
  Status failed = Error("x");
  EXPECT_TRUE(fine.ok());
  EXPECT_EQ(failed.error().text(), "x");
}

}  // namespace
}  // namespace lumavane
