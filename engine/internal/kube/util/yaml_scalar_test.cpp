/*
 * Tests how plain scalars get their types, which texts need quotes to stay strings, and how whole
 * YAML texts become JSON values. Most tests run a table of short inputs and compare the result
 * with parsed JSON, so formatting does not matter. The later ones cover mapping keys, merge keys,
 * aliases, the stop callback and the limits on depth and expanded size.
 */
#include "kube/util/yaml_scalar.hpp"

#include <cmath>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include "kube/util/yaml_to_json.hpp"

namespace lumavane::kube {
namespace {

namespace bj = boost::json;

TEST(YamlScalar, PlainScalarsResolveToTheirTypes) {
  struct Case {
    const char* text;
    bj::value want;
  };
  // Boost.JSON does not treat a double as equal to an integer, so 1000.0 for "1e3" and 9.0 for
  // "09" check the kind as well as the amount.
  const Case cases[] = {
      {"", nullptr},
      {"~", nullptr},
      {"Null", nullptr},
      {"true", true},
      {"Yes", true},
      {"ON", true},
      {"y", true},
      {"False", false},
      {"no", false},
      {"off", false},
      {"42", 42},
      {"-17", -17},
      {"+3", 3},
      {"1_000", 1000},
      {"0x1F", 31},
      {"0o17", 15},
      {"017", 15},
      {"0b101", 5},
      {"9223372036854775807", std::int64_t{9223372036854775807}},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"18446744073709551615", std::uint64_t{18446744073709551615u}},
      {"1.5", 1.5},
      {".5", 0.5},
      {"1e3", 1000.0},
      {"-2.5E-2", -0.025},
      {"09", 9.0},
      {"-.inf", -std::numeric_limits<double>::infinity()},
      {"hello", "hello"},
      {"yes please", "yes please"},
      {"TRUE1", "TRUE1"},
      {"0x", "0x"},
      {"1.2.3", "1.2.3"},
      {"v1", "v1"},
      {"-", "-"},
      {"_1", "_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(resolve_plain_scalar(c.text), c.want) << bj::serialize(resolve_plain_scalar(c.text));
  }
  // NaN is unequal to itself, so it cannot stand in the table above.
  EXPECT_TRUE(std::isnan(resolve_plain_scalar(".nan").as_double()));
}

TEST(YamlScalar, TextsThatWouldChangeTypeNeedQuotes) {
  // The dates, "1:20", "190:20:30.15", "<<" and "=" resolve to text in this reader and need quotes
  // only for the sake of YAML 1.1 readers.
  for (const char* text : {"",     "true",         "no",  "y",    "N",   "null", "~",          "12",
                           "-1",   "1.5",          "1e3", "0x1F", "017", ".inf", "2024-03-01", "2024-03-01T10:00:00Z",
                           "1:20", "190:20:30.15", "<<",  "="}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(needs_quotes_to_stay_text(text));
  }
  // Near misses: "12:" has no digits after the colon, "1:61" has a group above 59, and "2024x"
  // lacks the dash of a date.
  for (const char* text : {"hello", "v1", "yes please", "1.2.3", "12:", "a:b", "10.0.0.1", "-", "1:61", "2024x"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(needs_quotes_to_stay_text(text));
  }
}

TEST(YamlToJson, ReadsMappingsSequencesAndScalars) {
  // Quotes and the !!str tag keep "true", '12' and 7 as strings, while plain yes becomes a
  // boolean. The alias is expanded into its own copy, and the block text keeps its final newline.
  auto v = yaml_to_json(R"(
apiVersion: v1
count: 3
ratio: 0.5
enabled: yes
quoted: "true"
single: '12'
tagged: !!str 7
empty:
list: [a, 1, null]
base: &base {x: 1}
copy: *base
block: |
  one
  two
)");
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(*v, bj::parse(R"({"apiVersion":"v1","count":3,"ratio":0.5,"enabled":true,"quoted":"true",
    "single":"12","tagged":"7","empty":null,"list":["a",1,null],"base":{"x":1},"copy":{"x":1},
    "block":"one\ntwo\n"})"));
}

TEST(YamlToJson, ReadsJsonAndEmptyDocuments) {
  auto json = yaml_to_json(R"({"a": [1, 2.5, "x"], "b": {"c": false}})");
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(*json, bj::parse(R"({"a":[1,2.5,"x"],"b":{"c":false}})"));
  // With no document to read, the result is null and not an error.
  for (const char* text : {"", "  \n", "# only a comment\n"}) {
    auto empty = yaml_to_json(text);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->is_null());
  }
}

TEST(YamlDocumentsToJson, ReadsEveryDocumentAndLeavesEmptyOnesOut) {
  struct Case {
    const char* text;
    const char* documents;  // JSON array of what is read
  };
  // Documents that read as null are left out, so "---" lines with nothing or just a comment
  // between them add no entries.
  const Case cases[] = {
      {"a: 1\n", R"([{"a":1}])"},
      {"---\na: 1\n---\n", R"([{"a":1}])"},
      {"a: 1\n---\nb: 2\n", R"([{"a":1},{"b":2}])"},
      {"---\n---\na: 1\n...\n---\n# nothing\n---\n[x]\n", R"([{"a":1},["x"]])"},
      {"a: &x 1\n---\nb: 2\n", R"([{"a":1},{"b":2}])"},
      {"", "[]"},
  };
  for (const auto& c : cases) {
    auto docs = yaml_documents_to_json(c.text);
    ASSERT_TRUE(docs.ok()) << c.text << ": " << docs.error().text();
    EXPECT_EQ(bj::value_from(*docs), bj::parse(c.documents)) << c.text;
  }
  // An anchor belongs to its document.
  EXPECT_FALSE(yaml_documents_to_json("a: &x 1\n---\nb: *x\n").ok());
  // A fault in the second document fails the whole call; the first one, already read, is not
  // handed back.
  auto broken = yaml_documents_to_json("a: 1\n---\nb: [2\n");
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().text().find("line "), std::string::npos) << broken.error().text();
}

TEST(YamlToJson, ReportsWhereTheSyntaxBreaks) {
  auto v = yaml_to_json("a: 1\nb: [2, 3\n");
  ASSERT_FALSE(v.ok());
  EXPECT_NE(v.error().text().find("line "), std::string::npos) << v.error().text();

  // "?" introduces an explicit key, which lets the text put a sequence where a scalar is required.
  auto key = yaml_to_json("? [a, b]\n: c\n");
  ASSERT_FALSE(key.ok());
  EXPECT_NE(key.error().text().find("mapping keys must be scalars"), std::string::npos);
}

TEST(YamlToJson, AsksWhetherToGoOnWhileItReadsAndStopsWhenTold) {
  std::string text = "items:\n";
  // Each item counts five events: the mapping, two keys and two values. With the outer mapping,
  // its key and the list that makes 100003, and one check per 4096 events gives 24 calls, well
  // above the 10 asked for below.
  for (int i = 0; i < 20000; ++i)
    text += "- {name: item-" + std::to_string(i) + ", value: " + std::to_string(i) + "}\n";
  int asked = 0;
  // The callback agrees each time and serves to count the calls.
  auto all = yaml_to_json(text, [&] { return ++asked > 0; });
  ASSERT_TRUE(all.ok()) << all.error().text();
  EXPECT_EQ(all->at("items").as_array().size(), 20000u);
  EXPECT_EQ(all->at("items").as_array()[19999], bj::parse(R"({"name":"item-19999","value":19999})"));
  EXPECT_GT(asked, 10);
  const int full = asked;
  asked = 0;
  auto stopped = yaml_to_json(text, [&] { return ++asked < 3; });
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().text(), "reading stopped");
  // Exactly three: the third call answers false, and the reader must not ask again after that.
  EXPECT_EQ(asked, 3);
  EXPECT_LT(asked, full);
}

TEST(YamlToJson, AliasesAndAnchoredKeys) {
  // An alias may stand for a key when its anchor is a scalar, so *k becomes "name". The anchor
  // &one sits inside another anchored value and must still be found later.
  auto v = yaml_to_json("k: &k name\nm: &m {a: [1, &one 1]}\n*k : *m\nlist: [*one, *k]\n");
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(*v, bj::parse(R"({"k":"name","m":{"a":[1,1]},"name":{"a":[1,1]},"list":[1,"name"]})"));
  auto map_key = yaml_to_json("m: &m {a: 1}\n*m : x\n");
  ASSERT_FALSE(map_key.ok());
  EXPECT_NE(map_key.error().text().find("mapping keys must be scalars"), std::string::npos);
  // 600 open brackets exceed the reader's depth limit of 512.
  auto deep = yaml_to_json(std::string(600, '[') + std::string(600, ']'));
  ASSERT_FALSE(deep.ok());
}

// The texts kubectl gives keys that read as other types.
TEST(YamlToJson, KeysAreTheTextOfWhatTheyReadAs) {
  struct Case {
    const char* key;
    const char* want;
  };
  // Keys take the text of the resolved value, so 012 is read as octal and written "10". Floats are
  // written with 32-bit precision, which shortens 3.14159265358979 to "3.1415927". Dates and
  // 190:20:30 resolve to text and stay as written.
  const Case cases[] = {
      {"on", "true"},
      {"No", "false"},
      {"y", "true"},
      {"1.5", "1.5"},
      {"0x10", "16"},
      {"012", "10"},
      {"0o17", "15"},
      {"0b101", "5"},
      {"+12", "12"},
      {"-0", "0"},
      {"1_000", "1000"},
      {"1e3", "1000"},
      {"1.0", "1"},
      {"0.1", "0.1"},
      {"3.14159265358979", "3.1415927"},
      {"12345678.9", "1.2345679e+07"},
      {"100000000000000000000", "1e+20"},
      {"1e+30", "1e+30"},
      {".inf", ".inf"},
      {"-.Inf", "-.inf"},
      {".nan", ".nan"},
      {"2001-12-14", "2001-12-14"},
      {"190:20:30", "190:20:30"},
      {"\"quoted on\"", "quoted on"},
      {"!!str off", "off"},
  };
  for (const auto& c : cases) {
    auto v = yaml_to_json(std::string(c.key) + ": x\n");
    ASSERT_TRUE(v.ok()) << c.key << ": " << v.error().text();
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(*v, (bj::object{{c.want, "x"}})) << c.key;
  }
  // A null key is refused, and so is an integer that fits uint64 but not int64.
  for (const char* text : {"~: a\n", "null: a\n", "18446744073709551615: a\n"}) {
    auto refused = yaml_to_json(text);
    EXPECT_FALSE(refused.ok()) << text;
  }
}

TEST(YamlToJson, MergeKeysSetTheMergedMappingsInTurn) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A merged list is applied from last to first: {x: m2, z: m2} is set, then x and w become m1,
  // and the later own key replaces z. The quoted "<<" is an ordinary key.
  const Case cases[] = {
      // A key after the merge overrides it, one before it is overridden.
      {"base: &b {a: 1, b: 2}\nm:\n  b: 0\n  <<: *b\n  c: 3\n  a: 9\n",
       R"({"base":{"a":1,"b":2},"m":{"b":2,"a":9,"c":3}})"},
      // Of a list, the first mapping takes precedence.
      {"m:\n  <<: [{x: m1, w: m1}, {x: m2, z: m2}]\n  z: own\n", R"({"m":{"x":"m1","w":"m1","z":"own"}})"},
      {"m: {!!merge <<: {a: 1}}\n", R"({"m":{"a":1}})"},
      {"m: {\"<<\": {a: 1}}\n", R"({"m":{"<<":{"a":1}}})"},
  };
  for (const auto& c : cases) {
    auto v = yaml_to_json(c.text);
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error().text();
    EXPECT_EQ(*v, bj::parse(c.want)) << c.text;
  }
  // Neither a scalar nor a list holding one can be merged; the error must name the merge key.
  for (const char* text : {"m: {<<: 1}\n", "m: {<<: [{a: 1}, 2]}\n"}) {
    auto refused = yaml_to_json(text);
    ASSERT_FALSE(refused.ok()) << text;
    EXPECT_NE(refused.error().text().find("merge key"), std::string::npos) << refused.error().text();
  }
}

TEST(YamlToJson, StopsDocumentsThatAliasesBlowUp) {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each list holds ten aliases of the one before, so the node counts grow from 11 for a0 to 111
  // for a1 and 1111111 for a5. Together a0 to a5 stand for about 1.23 million nodes, and the first
  // alias inside a6 adds 1111111 more, past the budget of two million plus the text size. The
  // remaining levels are never expanded.
  for (int i = 1; i <= 9; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev + ", " + prev + ", " + prev + ", " +
            prev + ", " + prev + ", " + prev + ", " + prev + ", " + prev + ", " + prev + ", " + prev + "]\n";
  }
  auto v = yaml_to_json(text);
  ASSERT_FALSE(v.ok());
  EXPECT_NE(v.error().text().find("too many nodes"), std::string::npos);
}

}  // namespace
}  // namespace lumavane::kube
