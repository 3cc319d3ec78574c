#include "kube/util/yaml_view.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "kube/util/yaml_to_json.hpp"

namespace lumavane::kube {
namespace {

namespace bj = boost::json;

TEST(YamlView, SortsKeysQuotesAmbiguousTextAndWritesWholeNumbersAsIntegers) {
  auto obj = bj::parse(R"({
    "status": {"phase": "Running"},
    "metadata": {"name": "web", "labels": {"b": "yes", "a": "1"}},
    "spec": {"replicas": 3.0, "ratio": 0.25, "flag": true, "none": null, "ports": [80, 443], "empty": {}, "list": []},
    "kind": "Deployment",
    "apiVersion": "apps/v1"
  })");
  EXPECT_EQ(yaml_view(obj),
            "apiVersion: apps/v1\n"
            "kind: Deployment\n"
            "metadata:\n"
            "  labels:\n"
            "    a: \"1\"\n"
            "    b: \"yes\"\n"
            "  name: web\n"
            "spec:\n"
            "  empty: {}\n"
            "  flag: true\n"
            "  list: []\n"
            "  none: null\n"
            "  ports:\n"
            "    - 80\n"
            "    - 443\n"
            "  ratio: 0.25\n"
            "  replicas: 3\n"
            "status:\n"
            "  phase: Running\n");
}

TEST(YamlView, KeysSortInByteOrder) {
  EXPECT_EQ(yaml_view(bj::parse(R"({"b": 1, "B": 2, "a": 3, "_": 4, "é": 5})")), "B: 2\n_: 4\na: 3\nb: 1\né: 5\n");
}

// Whatever the layout, the text must read back as exactly the data it came from.
TEST(YamlView, ReadsBackAsTheSameData) {
  const char* strings[] = {
      "plain",
      "",
      " lead",
      "trail ",
      "a: b",
      "a #b",
      "#c",
      "- x",
      "-x",
      "? x",
      "[x]",
      "{x}",
      "'q'",
      "\"dq\"",
      "@at",
      "`tick",
      "%pct",
      "&anchor",
      "*alias",
      "!tag",
      "|",
      ">",
      "true",
      "No",
      "null",
      "~",
      "0x10",
      "017",
      "1e3",
      "1.0",
      "+1",
      ".5",
      "2024-03-01",
      "12:30",
      "tab\there",
      "ctl\x01",
      "del\x7f",
      "ünïcödé ✓",
      "x\\y",
      "one\ntwo\n",
      "one\ntwo",
      "one\n\n",
      "\nlead\n",
      " indented\nnext\n",
      "\tindented\n",
      "a\n  b\n",
      "crlf\r\nline\r\n",
      "trailing space \nx\n",
      "---",
      "...",
      "--- x",
      "key: |",
      ",",
      "a,b",
      "<<",
      "=",
  };
  bj::object obj;
  bj::array arr;
  for (const char* s : strings) {
    obj[s] = s;
    arr.push_back(bj::string(s));
  }
  // Document markers matter at the first column, so the top level takes them too.
  for (const char* top : {"---", "--- x", "...", "... y"}) {
    SCOPED_TRACE(top);
    bj::value single = {{top, top}};
    auto back = yaml_to_json(yaml_view(single));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, single) << yaml_view(single);
    auto scalar = yaml_to_json(yaml_view(bj::value(top)));
    ASSERT_TRUE(scalar.ok());
    EXPECT_EQ(*scalar, bj::value(top));
  }
  bj::value doc = {{"map", obj},
                   {"seq", arr},
                   {"nested", bj::array{bj::array{1, 2}, bj::object{{"k", arr}}}},
                   {"numbers", bj::array{0, -1, 1.5, -2.25e-7, 1e300, std::uint64_t{1} << 63}}};
  std::string text = yaml_view(doc);
  auto back = yaml_to_json(text);
  ASSERT_TRUE(back.ok()) << back.error().text() << "\n" << text;
  EXPECT_EQ(*back, doc) << text;
}

TEST(YamlView, MultiLineTextUsesLiteralBlocksWhereTheyReadBackExactly) {
  EXPECT_EQ(yaml_view(bj::parse(R"({"script": "echo one\necho two\n"})")), "script: |\n  echo one\n  echo two\n\n");
  EXPECT_EQ(yaml_view(bj::parse(R"({"text": "no end"})")), "text: no end\n");
  EXPECT_EQ(yaml_view(bj::parse(R"({"text": "a\nb"})")), "text: \"a\\nb\"\n");
}

TEST(YamlView, ScalarsAtTheTop) {
  EXPECT_EQ(yaml_view(bj::value("text")), "text\n");
  EXPECT_EQ(yaml_view(bj::value(7)), "7\n");
  EXPECT_EQ(yaml_view(bj::value(nullptr)), "null\n");
}

}  // namespace
}  // namespace lumavane::kube
