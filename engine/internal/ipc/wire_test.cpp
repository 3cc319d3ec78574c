#include "ipc/wire.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <boost/json/parse.hpp>

namespace lumavane::ipc {
namespace {

namespace bj = boost::json;

bj::value nested_array(std::size_t depth) {
  bj::value v = bj::array();
  for (std::size_t i = 1; i < depth; ++i) v = bj::array{std::move(v)};
  return v;
}

TEST(EncodeLine, RepliesEchoIdsAndOrderMembers) {
  struct Case {
    const char* name;
    Response response;
    const char* line;
  };
  const Case cases[] = {
      {"result", {"7", bj::parse(R"({"b":1,"a":2})"), std::nullopt},
       R"({"jsonrpc":"2.0","id":7,"result":{"b":1,"a":2}})"},
      {"no result value", {"1.5", std::nullopt, std::nullopt}, R"({"jsonrpc":"2.0","id":1.5,"result":null})"},
      {"string id", {R"("a\"b")", bj::value(true), std::nullopt}, R"({"jsonrpc":"2.0","id":"a\"b","result":true})"},
      {"large integer id", {"18446744073709551615", bj::value(1), std::nullopt},
       R"({"jsonrpc":"2.0","id":18446744073709551615,"result":1})"},
      {"number JSON cannot hold", {"1", bj::value(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
       R"({"jsonrpc":"2.0","id":1,"result":null})"},
      {"error leaves result out", {"null", bj::value(1), RPCError{codes::method_not_found, "Method 'x' not found"}},
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method 'x' not found"}})"},
      {"string code", {"3", std::nullopt, RPCError{std::string("K8S_FORBIDDEN"), "no"}},
       R"({"jsonrpc":"2.0","id":3,"error":{"code":"K8S_FORBIDDEN","message":"no"}})"},
      {"retryable and details when set", {"3", std::nullopt, RPCError{std::int64_t(1), "m", true, bj::object{{"k", "v"}}}},
       R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"m","retryable":true,"details":{"k":"v"}}})"},
  };
  for (const auto& c : cases) {
    auto line = encode_line(c.response);
    ASSERT_TRUE(line.ok()) << c.name;
    EXPECT_EQ(*line, std::string(c.line) + "\n") << c.name;
  }
}

TEST(EncodeLine, NotificationsAlwaysCarryParams) {
  EXPECT_EQ(*encode_line(Notification{"clusters.overviewChanged", bj::object{{"context", "kind"}}}),
            R"({"jsonrpc":"2.0","method":"clusters.overviewChanged","params":{"context":"kind"}})"
            "\n");
  EXPECT_EQ(*encode_line(Notification{"x", nullptr}), R"({"jsonrpc":"2.0","method":"x","params":null})"
                                                      "\n");
}

TEST(EncodeLine, RefusesValuesNestedTooDeep) {
  EXPECT_TRUE(encode_value(nested_array(max_json_depth)).ok());
  EXPECT_FALSE(encode_value(nested_array(max_json_depth + 1)).ok());
  EXPECT_FALSE(encode_line(Response{"1", nested_array(max_json_depth + 1), std::nullopt}).ok());
  EXPECT_FALSE(encode_line(Notification{"x", nested_array(max_json_depth + 1)}).ok());
}

}  // namespace
}  // namespace lumavane::ipc
