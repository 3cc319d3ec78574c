#include "ipc/wire.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include <unistd.h>

#include <boost/json/parse.hpp>

#include "ipc/fd_io.hpp"
#include "ipc/testing/nested_array.hpp"
#include "json/write.hpp"

namespace lumavane::ipc {
namespace {

namespace bj = boost::json;

using testing::nested_array;

TEST(EncodeLine, RepliesEchoIdsAndOrderMembers) {
  struct Case {
    const char* name;
    Response response;
    const char* line;
  };
  const Case cases[] = {
      {"result",
       {"7", bj::parse(R"({"b":1,"a":2})"), std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":7,"result":{"b":1,"a":2}})"},
      {"no result value",
       {"1.5", std::nullopt, std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":1.5,"result":null})"},
      {"string id",
       {R"("a\"b")", bj::value(true), std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":"a\"b","result":true})"},
      {"large integer id",
       {"18446744073709551615", bj::value(1), std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":18446744073709551615,"result":1})"},
      {"number JSON cannot hold",
       {"1", bj::value(std::numeric_limits<double>::quiet_NaN()), std::nullopt, std::nullopt},
       R"({"jsonrpc":"2.0","id":1,"result":null})"},
      {"error leaves result out",
       {"null", bj::value(1), RPCError{codes::method_not_found, "Method 'x' not found"}, std::nullopt},
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method 'x' not found"}})"},
      {"string code",
       {"3", std::nullopt, RPCError{std::string("K8S_FORBIDDEN"), "no"}, std::nullopt},
       R"({"jsonrpc":"2.0","id":3,"error":{"code":"K8S_FORBIDDEN","message":"no"}})"},
      {"retryable and details when set",
       {"3", std::nullopt, RPCError{std::int64_t(1), "m", true, bj::object{{"k", "v"}}}, std::nullopt},
       R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"m","retryable":true,"details":{"k":"v"}}})"},
  };
  for (const auto& c : cases) {
    auto line = encode_line(c.response);
    ASSERT_TRUE(line.ok()) << c.name;
    EXPECT_EQ(line->text(), std::string(c.line) + "\n") << c.name;
  }
}

TEST(EncodeLine, NotificationsAlwaysCarryParams) {
  EXPECT_EQ(encode_line(Notification{"clusters.overviewChanged", bj::object{{"context", "kind"}}})->text(),
            R"({"jsonrpc":"2.0","method":"clusters.overviewChanged","params":{"context":"kind"}})"
            "\n");
  EXPECT_EQ(encode_line(Notification{"x", nullptr})->text(), R"({"jsonrpc":"2.0","method":"x","params":null})"
                                                             "\n");
}

TEST(EncodeLine, RefusesValuesNestedTooDeep) {
  EXPECT_TRUE(encode_value(nested_array(max_json_depth)).ok());
  EXPECT_FALSE(encode_value(nested_array(max_json_depth + 1)).ok());
  EXPECT_FALSE(encode_line(Response{"1", nested_array(max_json_depth + 1), std::nullopt, std::nullopt}).ok());
  EXPECT_FALSE(encode_line(Notification{"x", nested_array(max_json_depth + 1)}).ok());
}

// About three pieces of rows, with escapes that change the text's length.
bj::value big_rows() {
  bj::array rows;
  for (int i = 0; i < 3000; ++i) {
    rows.push_back(bj::object{{"name", "pod-" + std::to_string(i)}, {"note", std::string(1000, i % 7 ? 'x' : '"')}});
  }
  return bj::object{{"items", std::move(rows)}, {"totalCount", 3000}};
}

TEST(EncodeLine, LargeRepliesComeInPiecesThatJoinToTheWholeLine) {
  const bj::value rows = big_rows();
  auto line = encode_line(Response{"4", rows, std::nullopt, std::nullopt});
  ASSERT_TRUE(line.ok());
  EXPECT_GT(line->pieces().size(), 2u);
  const std::string want = R"({"jsonrpc":"2.0","id":4,"result":)" + json::write(rows) + "}\n";
  EXPECT_EQ(line->size(), want.size());
  EXPECT_EQ(line->text(), want);
  EXPECT_EQ(*encode_value(rows), json::write(rows));
}

TEST(EncodeLine, ResultTextIsWrittenAsItIs) {
  Response r{"5", std::nullopt, std::nullopt, JsonText{{R"({"items":[{"a":1})", "", R"(,{"a":2}],"n":2})"}}};
  auto line = encode_line(std::move(r));
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(line->text(), R"({"jsonrpc":"2.0","id":5,"result":{"items":[{"a":1},{"a":2}],"n":2}})"
                          "\n");
  // The text's pieces join the line as they are; the empty one is dropped.
  EXPECT_EQ(line->pieces().size(), 4u);
  // An error still leaves the result out.
  auto failed = encode_line(Response{"5", std::nullopt, RPCError{codes::internal_error, "x"}, JsonText{{"1"}}});
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed->text(), R"({"jsonrpc":"2.0","id":5,"error":{"code":-32603,"message":"x"}})"
                            "\n");
}

TEST(WriteAll, GathersEveryPieceInOrder) {
  auto line = encode_line(Response{"4", big_rows(), std::nullopt, std::nullopt});
  ASSERT_TRUE(line.ok());
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = ::fileno(file);
  auto pieces = line->pieces();
  // Empty pieces in between are skipped, not written as gaps.
  pieces.insert(pieces.begin() + 1, std::string_view());
  ASSERT_FALSE(write_all(fd, pieces));
  std::string back(line->size() + 1, '\0');
  ASSERT_EQ(::pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(line->size()));
  back.resize(line->size());
  EXPECT_EQ(back, line->text());
  std::fclose(file);
}

}  // namespace
}  // namespace lumavane::ipc
