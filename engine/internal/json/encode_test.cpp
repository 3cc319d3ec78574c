#include "json/encode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/decode.hpp"
#include "json/write.hpp"
#include "json/write_encoded.hpp"

namespace lumavane::json {
namespace {

struct Inner {
  std::string kind;
  std::string ns;
  template <class V>
  static void members(V& v, Inner& r) {
    v("kind", r.kind);
    v("namespace", r.ns, omit_empty);
  }
};

struct Row {
  std::string name;
  std::vector<std::string> keys;
  std::int64_t size = 0;
  std::uint32_t count = 0;
  bool flag = false;
  std::optional<bool> maybe;
  std::optional<std::string> nullable;
  std::vector<Inner> subjects;
  std::map<std::string, std::string> labels;
  template <class V>
  static void members(V& v, Row& r) {
    v("name", r.name);
    v("keys", r.keys);
    v("sizeBytes", r.size);
    v("count", r.count);
    v("metadataOnly", r.flag, omit_empty);
    v("automount", r.maybe, omit_empty);
    v("nullable", r.nullable);
    v("subjects", r.subjects);
    v("labels", r.labels, omit_empty);
  }
};

struct Holder {
  std::vector<Row> rows;
  std::vector<Inner> inner;
  std::optional<Row> only;
  double ratio = 0;
  std::map<std::string, Inner> byName;
  template <class V>
  static void members(V& v, Holder& h) {
    v("rows", h.rows, null_empty);
    v("inner", h.inner, null_empty);
    v("only", h.only, omit_empty);
    v("ratio", h.ratio);
    v("byName", h.byName);
  }
};

// A record that decodes through its members but writes itself.
struct OwnWriter {
  std::string a;
  template <class V>
  static void members(V& v, OwnWriter& r) {
    v("a", r.a);
  }
};
void tag_invoke(bj::value_from_tag, bj::value& out, const OwnWriter& r) { out = {{"written", r.a}}; }

TEST(EncodeRecord, MembersInListOrderAndEmptyOnesLeftOutWhereTagged) {
  struct Case {
    Row row;
    const char* want;
  };
  Row full{.name = "n",
           .keys = {"a", "b"},
           .size = -1,
           .count = 4,
           .flag = true,
           .maybe = false,
           .nullable = "x",
           .subjects = {{"User", ""}, {"ServiceAccount", "ns"}},
           .labels = {{"app", "web"}}};
  const Case cases[] = {
      {Row{}, R"({"name":"","keys":[],"sizeBytes":0,"count":0,"nullable":null,"subjects":[]})"},
      {full, R"({"name":"n","keys":["a","b"],"sizeBytes":-1,"count":4,"metadataOnly":true,"automount":false,)"
             R"("nullable":"x","subjects":[{"kind":"User"},{"kind":"ServiceAccount","namespace":"ns"}],)"
             R"("labels":{"app":"web"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(to_value(c.row)), c.want);
}

TEST(EncodeRecord, TheSameMemberListDecodesWhatItWrote) {
  Row row{.name = "n", .keys = {"k"}, .size = 7, .maybe = true, .labels = {{"a", "b"}}};
  auto back = decode<Row>(encode(row));
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(write(encode(*back)), write(encode(row)));
}

TEST(EncodeRecord, AnEmptyMemberTaggedNullEmptyIsNull) {
  Holder h;
  h.inner = {{"Pod", ""}};
  EXPECT_EQ(write(encode(h)), R"({"rows":null,"inner":[{"kind":"Pod"}],"ratio":0,"byName":{}})");
}

// The text written straight from the member list is the text of the value
// the member list encodes, for every kind of member.
TEST(WriteEncoded, WritesWhatTheEncodedValueWrites) {
  Row full{.name = "n\"\x01\xff",
           .keys = {"a", ""},
           .size = -9223372036854775807LL - 1,
           .count = 4294967295u,
           .flag = true,
           .maybe = false,
           .nullable = "x",
           .subjects = {{"User", ""}, {"ServiceAccount", "ns"}},
           .labels = {{"b", "2"}, {"a", "1"}}};
  Holder holder;
  holder.rows = {full, Row{}};
  holder.only = full;
  holder.ratio = 1.5e-7;
  holder.byName = {{"z", {"K", "n"}}, {"y", {}}};
  const Holder cases[] = {Holder{}, holder};
  for (const auto& h : cases) {
    std::string text;
    write_encoded(text, h);
    EXPECT_EQ(text, write(encode(h)));
  }
  std::string own;
  write_encoded(own, std::vector<OwnWriter>{{"y"}});
  EXPECT_EQ(own, R"([{"written":"y"}])");
}

TEST(EncodeRecord, ATypeWithItsOwnWriterKeepsIt) {
  EXPECT_EQ(write(to_value(OwnWriter{"x"})), R"({"written":"x"})");
  EXPECT_EQ(write(encode(std::vector<OwnWriter>{{"y"}})), R"([{"written":"y"}])");
}

}  // namespace
}  // namespace lumavane::json
