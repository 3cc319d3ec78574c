#include "json/write.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <limits>

namespace lumavane::json {
namespace {

TEST(WriteJson, NumbersReadBackUnchanged) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"1.5", "1.5"},
      {"7", "7"},
      {"-3", "-3"},
      {"0.1", "0.1"},
      {"1e21", "1e+21"},
      {"1e-7", "1e-7"},
      {"123456.789", "123456.789"},
      {"18446744073709551615", "18446744073709551615"},
      {"2.0", "2"},
      {"0.000001", "0.000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(boost::json::parse(c.in)), c.out) << c.in;
  EXPECT_EQ(write(bj::value(std::numeric_limits<double>::quiet_NaN())), "null");
  EXPECT_EQ(write(bj::value(std::numeric_limits<double>::infinity())), "null");
}

TEST(WriteJson, StringsStayOnOneLineAndValidUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\nb\r\t\"\\", R"("a\nb\r\t\"\\")"},
      {std::string("\x01", 1), R"("\u0001")"},
      {"h\xC3\xA9llo", "\"h\xC3\xA9llo\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
      {"cut\xE2\x82", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    write_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(WriteJson, ObjectsKeepMemberOrder) {
  bj::object o;
  o["jsonrpc"] = "2.0";
  o["id"] = 1;
  o["result"] = nullptr;
  o["nested"] = bj::array{1, "x", true};
  EXPECT_EQ(write(o), R"({"jsonrpc":"2.0","id":1,"result":null,"nested":[1,"x",true]})");
}

}  // namespace
}  // namespace lumavane::json
