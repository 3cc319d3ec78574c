#include "json/same.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

namespace lumavane::json {
namespace {

namespace bj = boost::json;

TEST(JsonSame, NumbersByValueContainersByContent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"3", "3.0", true},
      {"18446744073709551615", "18446744073709551615.0", true},
      {"-1", "18446744073709551615", false},
      {R"("3")", "3", false},
      {"true", "1", false},
      {"null", "null", true},
      {"null", "false", false},
      {R"({"a":1,"b":[1,{"c":2}]})", R"({"b":[1.0,{"c":2.0}],"a":1.0})", true},
      {R"({"a":1})", R"({"a":1,"b":null})", false},
      {"[1,2]", "[2,1]", false},
      {"[]", "{}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same(bj::parse(c.a), bj::parse(c.b)), c.same) << c.a << " against " << c.b;
    EXPECT_EQ(same(bj::parse(c.b), bj::parse(c.a)), c.same) << c.b << " against " << c.a;
  }
}

}  // namespace
}  // namespace lumavane::json
