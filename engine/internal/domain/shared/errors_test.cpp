#include "domain/shared/errors.hpp"

#include <gtest/gtest.h>

#include "calls/call_context.hpp"

namespace lumavane::shared {
namespace {

TEST(DomainError, TextJoinsMessageAndCause) {
  struct Case {
    const char* name;
    Error error;
    const char* text;
  };
  const Case cases[] = {
      {"message only", NewError(kind::invalid, "contextName parameter is required"),
       "contextName parameter is required"},
      {"cause only", NewError(kind::unavailable, "", Error("dial tcp: connection refused")),
       "dial tcp: connection refused"},
      {"message and cause", NewError(kind::not_found, "failed to get pod x", Error("pods \"x\" not found")),
       "failed to get pod x: pods \"x\" not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text) << c.name;
}

TEST(DomainError, KindAndCauseStayVisibleThroughWrapping) {
  auto e = Error::wrap(NewError(kind::unavailable, "cluster unreachable", deadline_exceeded_error()), "fleet");
  ASSERT_NE(KindOf(e), nullptr);
  EXPECT_EQ(*KindOf(e), "unavailable");
  EXPECT_TRUE(is_deadline_or_cancel(e));
  EXPECT_EQ(*KindOf(Validation("bad")), "invalid");
  EXPECT_EQ(KindOf(Error("plain")), nullptr);
}

}  // namespace
}  // namespace lumavane::shared
