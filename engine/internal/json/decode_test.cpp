#include "json/decode.hpp"

#include <gtest/gtest.h>

namespace lumavane::json {
namespace {

struct Inner {
  int port = 0;
  template <class V>
  static void members(V& v, Inner& s) {
    v("port", s.port);
  }
};

struct Params {
  std::string contextName;
  std::string ns;
  bool follow = false;
  std::optional<std::int64_t> tailLines;
  std::vector<std::string> capabilities;
  Inner inner;
  template <class V>
  static void members(V& v, Params& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("follow", p.follow);
    v("tailLines", p.tailLines);
    v("capabilities", p.capabilities);
    v("inner", p.inner);
  }
};

TEST(DecodeStrict, MatchesNamesAndRejectsWrongTypes) {
  struct Case {
    const char* text;
    bool ok;
    std::string context;
    std::string ns;
  };
  const Case cases[] = {
      {R"({"contextName":"a","namespace":"b"})", true, "a", "b"},
      {R"({"CONTEXTNAME":"a","Namespace":"b"})", true, "a", "b"},
      {R"({"contextname":"folded","contextName":"exact"})", true, "exact", ""},
      {R"({"contextName":"first","contextName":"last"})", true, "last", ""},
      {R"({"unknown":1,"contextName":"a"})", true, "a", ""},
      {R"({"contextName":null})", true, "", ""},
      {"null", true, "", ""},
      {R"({"contextName":5})", false, "", ""},
      {R"({"inner":{"port":"x"}})", false, "", ""},
      {R"({"tailLines":1.5})", false, "", ""},
      {R"([1,2])", false, "", ""},
      {"", false, "", ""},
      {"{", false, "", ""},
  };
  for (const auto& c : cases) {
    auto r = decode_strict<Params>(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    if (r && c.ok) {
      EXPECT_EQ(r->contextName, c.context) << c.text;
      EXPECT_EQ(r->ns, c.ns) << c.text;
    }
  }
}

struct Counts {
  std::int32_t replicas = 7;
  std::optional<std::int64_t> tailLines;
  std::uint32_t port = 7;
  template <class V>
  static void members(V& v, Counts& c) {
    v("replicas", c.replicas);
    v("tailLines", c.tailLines);
    v("port", c.port);
  }
};

TEST(DecodeStrict, NumbersOutsideTheFieldsRangeFailInsteadOfWrapping) {
  const struct {
    const char* text;
    const char* error;  // empty: decodes
  } cases[] = {
      {R"({"replicas":2147483647,"tailLines":-9223372036854775808,"port":4294967295})", ""},
      {R"({"replicas":-2147483648,"tailLines":9223372036854775807,"port":0})", ""},
      {R"({"replicas":2147483648})", "cannot decode number into field replicas of type int32"},
      {R"({"replicas":-2147483649})", "cannot decode number into field replicas of type int32"},
      {R"({"replicas":18446744073709551615})", "cannot decode number into field replicas of type int32"},
      {R"({"tailLines":18446744073709551615})", "cannot decode number into field tailLines of type int64"},
      {R"({"tailLines":9223372036854775808})", "cannot decode number into field tailLines of type int64"},
      {R"({"port":-1})", "cannot decode number into field port of type uint32"},
      {R"({"port":4294967296})", "cannot decode number into field port of type uint32"},
  };
  for (const auto& c : cases) {
    auto r = decode_strict<Counts>(c.text);
    if (*c.error == 0) {
      EXPECT_TRUE(r.ok()) << c.text;
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_NE(r.error().text().find(c.error), std::string::npos) << c.text << ": " << r.error().text();
    // Lenient params leave such a member as it was.
    auto lenient = decode_lenient<Counts>(c.text);
    EXPECT_EQ(lenient.replicas, 7) << c.text;
    EXPECT_FALSE(lenient.tailLines.has_value()) << c.text;
    EXPECT_EQ(lenient.port, 7u) << c.text;
  }
}

TEST(DecodeStrict, ReadsNestedAndOptionalMembers) {
  auto r =
      decode_strict<Params>(R"({"follow":true,"tailLines":20,"capabilities":["logs","exec"],"inner":{"PORT":8080}})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->follow);
  ASSERT_TRUE(r->tailLines);
  EXPECT_EQ(*r->tailLines, 20);
  EXPECT_EQ(r->capabilities, (std::vector<std::string>{"logs", "exec"}));
  EXPECT_EQ(r->inner.port, 8080);
  auto none = decode_strict<Params>(R"({"tailLines":null})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->tailLines);
}

TEST(Parse, AcceptsDeeplyNestedManifests) {
  std::string deep(200, '[');
  deep += std::string(200, ']');
  EXPECT_TRUE(parse(deep).ok());
}

TEST(DecodeLenient, KeepsMembersThatDecode) {
  struct Case {
    const char* text;
    std::string context;
    std::string ns;
  };
  const Case cases[] = {
      {"", "", ""},
      {"abc", "", ""},
      {"[]", "", ""},
      {R"({"contextName":7,"namespace":"kept"})", "", "kept"},
      {R"({"contextName":"a","namespace":"b"})", "a", "b"},
  };
  for (const auto& c : cases) {
    auto p = decode_lenient<Params>(c.text);
    EXPECT_EQ(p.contextName, c.context) << c.text;
    EXPECT_EQ(p.ns, c.ns) << c.text;
  }
}

}  // namespace
}  // namespace lumavane::json
