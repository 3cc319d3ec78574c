#include "ipc/request_decoder.hpp"

#include <gtest/gtest.h>

namespace lumavane::ipc {
namespace {

std::string params_of(std::string_view line, const Request& r) {
  return std::string(line.substr(r.params.offset, r.params.size));
}

TEST(DecodeRequest, ReadsMembersAndKeepsParamsText) {
  struct Case {
    const char* line;
    const char* jsonrpc;
    const char* id;  // as the reply writes it
    const char* method;
    const char* params;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"m","params":{"a":1}})", "2.0", "1", "m", R"({"a":1})"},
      {R"({"JSONRPC":"2.0","Id":"x","METHOD":"m","Params":[1, 2]})", "2.0", R"("x")", "m", "[1, 2]"},
      {R"( { "params" :  { "s" : "}\"]" , "n" : [ {} ] }  , "method":"m" } )", "", "null", "m",
       R"({ "s" : "}\"]" , "n" : [ {} ] })"},
      {R"({"method":"m","params":null})", "", "null", "m", "null"},
      {R"({"method":"m","params":"text"})", "", "null", "m", R"("text")"},
      {R"({"method":"m","params":-1.5e3})", "", "null", "m", "-1.5e3"},
      {R"({"method":"m"})", "", "null", "m", ""},
      {R"({"id":1.5,"method":"m"})", "", "1.5", "m", ""},
      {R"({"id":1.50,"method":"m"})", "", "1.50", "m", ""},
      {R"({"id":1e2,"method":"m"})", "", "1e2", "m", ""},
      {R"({"id": 123456789012345678901234567890 ,"method":"m"})", "", "123456789012345678901234567890", "m", ""},
      {R"({"id":11.11101111111111111111111111,"method":"m"})", "", "11.11101111111111111111111111", "m", ""},
      {R"({"id":"\u0041 \n","method":"m"})", "", R"("\u0041 \n")", "m", ""},
      {R"({"id":[1, {"a b" : 2.50e1}],"method":"m"})", "", R"([1,{"a b":2.50e1}])", "m", ""},
      {R"({"id":null,"method":"m"})", "", "null", "m", ""},
      {R"({"id":"\ud800","method":"m","params":["\udfff\ud800"]})", "", R"("\ud800")", "m", R"(["\udfff\ud800"])"},
      {R"({"id":"a\\ud800","method":"m"})", "", R"("a\\ud800")", "m", ""},
      {R"({"method":null})", "", "null", "", ""},
      {R"({"PARAMS":1,"Params":2})", "", "null", "", "2"},
      {R"({"params":1,"PARAMS":2,"Params":3})", "", "null", "", "1"},
      {R"({"method":"a","Method":"b"})", "", "null", "a", ""},
      {R"({"Method":"a","METHOD":"b"})", "", "null", "b", ""},
      {R"({"method":"first","method":"last"})", "", "null", "last", ""},
      {R"({"Method":"a","METHOD":"b","Method":"c"})", "", "null", "c", ""},
      {R"({"parAms":1,"parAmS":2,"parAms":3})", "", "null", "", "3"},
      {R"({"par\u0061ms":true,"method":"m"})", "", "null", "m", "true"},
      {R"({"unknown":{"deep":[[[]]]},"method":"m"})", "", "null", "m", ""},
      {"{}", "", "null", "", ""},
  };
  for (const auto& c : cases) {
    auto r = decode_request(c.line);
    ASSERT_TRUE(r.ok()) << c.line << ": " << r.error().text();
    EXPECT_EQ(r->jsonrpc, c.jsonrpc) << c.line;
    EXPECT_EQ(r->id_json, c.id) << c.line;
    EXPECT_EQ(r->id.is_null(), r->id_json == "null") << c.line;
    EXPECT_EQ(r->has_id, std::string_view(c.line).find(R"("id")") != std::string_view::npos ||
                             std::string_view(c.line).find(R"("Id")") != std::string_view::npos)
        << c.line;
    EXPECT_EQ(r->method, c.method) << c.line;
    EXPECT_EQ(params_of(c.line, *r), c.params) << c.line;
  }
}

TEST(DecodeRequest, RejectsLinesThatAreNotOneRequestObject) {
  struct Case {
    const char* line;
    const char* error_part;
  };
  const Case cases[] = {
      {"   ", ""},
      {"nope", ""},
      {R"({"jsonrpc":"2.0")", ""},
      {R"({} {})", "extra"},
      {R"([{"jsonrpc":"2.0","method":"m"}])", "array"},
      {R"("text")", "string"},
      {"42", "number"},
      {"null", "null"},
      {R"({"jsonrpc":2,"id":1,"method":"x"})", "jsonrpc"},
      {R"({"method":["x"]})", "method"},
      {R"({"METHOD":true})", "method"},
      {"{\"method\":\"\xFF\"}", ""},
      {R"({"method":"m",})", ""},
  };
  for (const auto& c : cases) {
    auto r = decode_request(c.line);
    ASSERT_FALSE(r.ok()) << c.line;
    EXPECT_NE(r.error().text().find(c.error_part), std::string::npos) << c.line << ": " << r.error().text();
    EXPECT_FALSE(r.error().text().empty());
  }
}

TEST(MendLoneSurrogates, WritesOverUnpairedEscapesOnly) {
  struct Case {
    const char* text;
    const char* mended;
  };
  const Case cases[] = {
      {R"("\ud800")", R"("\uFFFD")"},
      {R"("\uDC00\uD800")", R"("\uFFFD\uFFFD")"},
      {R"("\uD83D\uDE00")", R"("\uD83D\uDE00")"},
      {R"("\ud83d\u0041")", R"("\uFFFD\u0041")"},
      {R"("\\ud800")", R"("\\ud800")"},
      {R"("\\\ud800")", R"("\\\uFFFD")"},
      {R"("\ud80")", R"("\ud80")"},
      {R"("plain")", R"("plain")"},
  };
  for (const auto& c : cases) EXPECT_EQ(mend_lone_surrogates(c.text), c.mended) << c.text;
}

TEST(DecodeRequest, LimitsNesting) {
  auto nested = [](std::size_t depth) {
    return R"({"method":"m","params":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(decode_request(nested(max_json_depth - 1)).ok());
  EXPECT_FALSE(decode_request(nested(max_json_depth)).ok());
}

}  // namespace
}  // namespace lumavane::ipc
