#include "supervisor/sorted_json.hpp"

#include "framework/json_envelope.hpp"
#include "supervisor/json_text.hpp"
#include "supervisor/protocol.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <filesystem>
#include <fstream>
#include <random>

namespace lumavane::supervisor {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

// What the desktop wrote before: a parsed tree, sorted, serialized.
std::string tree_written(std::string_view text) { return compact_json(sorted_members(json::parse(text))); }

std::string streamed(std::string_view text) {
  boost::system::error_code ec;
  std::string out = sorted_json(text, ec);
  EXPECT_FALSE(ec) << text << ": " << ec.message();
  return out;
}

TEST(SortedJson, WritesEveryObjectInNameOrderAsTheTreeWriterDoes) {
  struct Case {
    const char* input;
    const char* expected;
    bool tree_spells_numbers_otherwise = false;
  };
  const Case cases[] = {
      {R"({"message":"Internal engine error","code":-32603})", R"({"code":-32603,"message":"Internal engine error"})"},
      {R"({"b":{"z":1,"a":[{"y":1,"x":2}]},"a":null})", R"({"a":null,"b":{"a":[{"x":2,"y":1}],"z":1}})"},
      // Byte order: upper case before lower case, "_" between them.
      {R"({"b":1,"_":2,"B":3,"aa":4,"a":5})", R"({"B":3,"_":2,"a":5,"aa":4,"b":1})"},
      {R"([3,{"b":1,"a":2},"x",[{"d":[],"c":{}}]])", R"([3,{"a":2,"b":1},"x",[{"c":{},"d":[]}]])"},
      {R"( { "b" : [ 1 , 2 ] , "a" : { } } )", R"({"a":{},"b":[1,2]})"},
      {R"({"a":1,"b":2,"c":3})", R"({"a":1,"b":2,"c":3})"},
      // The largest member moves in place; the others go round it.
      {R"({"z":"a long text that is the largest member","a":1,"m":[2]})",
       R"({"a":1,"m":[2],"z":"a long text that is the largest member"})"},
      {R"({"m":1,"z":2,"a":"the largest member, written last, goes first"})",
       R"({"a":"the largest member, written last, goes first","m":1,"z":2})"},
      // Names compare decoded: "\u0062" is "b", and a quote sorts after the end of "a".
      {R"({"\u0062":1,"a\"":2,"a":3})", R"({"a":3,"a\"":2,"b":1})"},
      {R"({"\u00e9":1,"z":2,"\u0041":3})", "{\"A\":3,\"z\":2,\"\xC3\xA9\":1}"},
      // A name given twice keeps its last value, in order or not.
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"b":{"y":1,"x":0},"a":0,"b":{"w":2}})", R"({"a":0,"b":{"w":2}})"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {R"([{"k":1,"k":{"q":1,"p":2}}])", R"([{"k":{"p":2,"q":1}}])"},
      // Strings as the tree writer wrote them; numbers as they came.
      {R"(["\u00e9\/\"\\\b\f\n\r\t\u0001\u001f\u007f"])", "[\"\xC3\xA9/\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7F\"]"},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      // Long runs are scanned eight bytes at a time: escapes inside and after them.
      {R"("0123456\u0007abcdefgh\"ijklmnopqrstuvw\\")", R"("0123456\u0007abcdefgh\"ijklmnopqrstuvw\\")"},
      {R"("abcdefghijklmnop\t")", R"("abcdefghijklmnop\t")"},
      {R"([2.50,-0,1E2,1e400,12345678901234567890123,-7])", R"([2.50,-0,1E2,1e400,12345678901234567890123,-7])", true},
      {R"("text")", R"("text")"},
      {"true", "true"},
      {" null ", "null"},
      {"{}", "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(streamed(c.input), c.expected) << c.input;
    // Request parameters arrive as values and are sorted as a tree.
    if (!c.tree_spells_numbers_otherwise) {
      EXPECT_EQ(tree_written(c.input), c.expected) << c.input;
    }
  }
}

TEST(SortedJson, RefusesWhatTheParserRefusesWithItsError) {
  // Nesting is limited to 32 levels, the top-level object counted.
  const std::string deepest = "{\"a\":" + std::string(31, '[') + std::string(31, ']') + "}";
  const std::string too_deep = "{\"a\":" + std::string(32, '[') + std::string(32, ']') + "}";
  const std::string texts[] = {
      "",
      "not json",
      R"({"a":1} x)",
      R"({"a":1,})",
      R"([1,2)",
      "\"a\xFF\"",
      R"("\ud800")",
      R"({"a":1 /* note */})",
      "[\"tab\there\"]",
      std::string(33, '[') + std::string(33, ']'),
      too_deep,
      deepest,
  };
  for (const auto& text : texts) {
    boost::system::error_code parsed, sorted, split;
    json::parse(text, parsed);
    const std::string out = sorted_json(text, sorted);
    sorted_top_level_members(text, split);
    EXPECT_EQ(sorted, parsed) << text << ": " << sorted.message() << " / " << parsed.message();
    EXPECT_EQ(split, parsed) << text;
    if (!parsed) {
      EXPECT_EQ(out, tree_written(text));
    }
  }
  boost::system::error_code ec;
  sorted_json(deepest, ec);
  EXPECT_FALSE(ec);
}

TEST(SortedJson, InvalidUtf8RepairedBeforehandSortsWithTheReplacement) {
  const std::string line = repair_utf8(
      "{\"z\":\"a\xFF"
      "b\",\"a\":\"\xC3\"}");
  EXPECT_EQ(streamed(line),
            "{\"a\":\"\xEF\xBF\xBD\",\"z\":\"a\xEF\xBF\xBD"
            "b\"}");
}

// Objects of random member order, duplicate names, escapes and nesting.
class RandomJson {
 public:
  explicit RandomJson(unsigned seed) : random_(seed) {}

  std::string value(int depth) {
    switch (pick(depth >= 6 ? 4 : 7)) {
      case 0:
        return "null";
      case 1:
        return std::to_string(static_cast<int>(pick(2001)) - 1000);
      case 2:
        return name();
      case 3:
        return pick(2) ? "true" : "false";
      case 4:
      case 5: {
        std::string out = "{";
        const std::size_t n = pick(7);
        for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + name() + ":" + value(depth + 1);
        return out + "}";
      }
      default: {
        std::string out = "[";
        const std::size_t n = pick(5);
        for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + value(depth + 1);
        return out + "]";
      }
    }
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  // Few distinct names, so duplicates are common; some spelled with escapes.
  std::string name() {
    static const char* names[] = {"a", "b",   "ab", "B", "\\u0061", "a\\\"", "\\u00e9", "long name of this member",
                                  "_", "\\n", ""};
    return std::string("\"") + names[pick(std::size(names))] + "\"";
  }

  std::mt19937 random_;
};

TEST(SortedJson, AgreesWithTheTreeWriterOnRandomValues) {
  RandomJson random(26);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = random.value(0);
    ASSERT_EQ(streamed(text), tree_written(text)) << text;
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SortedJson, AgreesWithTheTreeWriterOnTheContractSamples) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(CONTRACT_SAMPLES_DIR)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    const std::string text = read_file(entry.path());
    const std::string tree = tree_written(text);
    const std::string out = streamed(text);
    // Only a number's spelling may differ (the tree writer respells 2.5 as
    // 2.5E0); parsed back, both are the same text.
    EXPECT_EQ(compact_json(json::parse(out)), tree) << entry.path();
    boost::system::error_code ec;
    TopLevelMembers top = sorted_top_level_members(text, ec);
    ASSERT_FALSE(ec);
    ASSERT_TRUE(top.is_object);
    const json::value tree_value = json::parse(tree);
    const json::object& whole = tree_value.as_object();
    ASSERT_EQ(top.members.size(), whole.size()) << entry.path();
    auto expected = whole.begin();
    for (const auto& member : top.members) {
      EXPECT_EQ(member.name, expected->key());
      EXPECT_EQ(compact_json(json::parse(member.json)), compact_json(expected->value())) << member.name;
      ++expected;
    }
  }
  EXPECT_GT(files, 50u);
}

// A "pods.list" reply of several megabytes, written as the engine writes it
// (members in its own order), from the contract sample's pods.
std::string large_pods_reply(std::size_t at_least) {
  const json::value sample = json::parse(read_file(fs::path(CONTRACT_SAMPLES_DIR) / "pods.list.json"));
  const json::array& pods = sample.at("result").at("items").as_array();
  std::string items;
  while (items.size() < at_least)
    for (const auto& pod : pods) items += (items.empty() ? "" : ",") + json::serialize(pod);
  return R"({"jsonrpc":"2.0","id":12,"result":{"items":[)" + items + "]}}";
}

TEST(SortedJson, LargeReplyResultIsTheTreeWritersTextWithRoomForTheAnswer) {
  const std::string line = large_pods_reply(6 << 20);
  EngineLine classified = classify_engine_line(line);
  ASSERT_TRUE(std::holds_alternative<ReplyLine>(classified));
  ReplyLine& reply = std::get<ReplyLine>(classified);
  EXPECT_EQ(reply.key, "12");
  ASSERT_TRUE(reply.reply.ok);
  EXPECT_EQ(reply.reply.json, compact_json(sorted_members(json::parse(line).at("result"))));

  // The answer around it is written in the same buffer.
  const char* before = reply.reply.json.data();
  const std::string answer = framework::json_within(R"({"ok":true,"value":)", std::move(reply.reply.json), "}");
  EXPECT_EQ(answer.data(), before);
  EXPECT_TRUE(answer.starts_with(R"({"ok":true,"value":{"items":[{"age":)")) << answer.substr(0, 60);
  EXPECT_TRUE(answer.ends_with("]}}"));
}

TEST(SortedTopLevelMembers, SplitsAnObjectAndNothingElse) {
  struct Case {
    const char* input;
    bool is_object;
    std::vector<std::pair<std::string, std::string>> members;
  };
  const Case cases[] = {
      {R"({"result":{"b":1,"a":2},"id":3,"jsonrpc":"2.0"})",
       true,
       {{"id", "3"}, {"jsonrpc", R"("2.0")"}, {"result", R"({"a":2,"b":1})"}}},
      {R"({"id":1,"id":2,"\u0065rror":null})", true, {{"error", "null"}, {"id", "2"}}},
      {"{}", true, {}},
      {"[{\"b\":1}]", false, {}},
      {"7", false, {}},
  };
  for (const auto& c : cases) {
    boost::system::error_code ec;
    TopLevelMembers top = sorted_top_level_members(c.input, ec);
    ASSERT_FALSE(ec) << c.input;
    EXPECT_EQ(top.is_object, c.is_object) << c.input;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& member : top.members) got.emplace_back(member.name, member.json);
    EXPECT_EQ(got, c.members) << c.input;
  }
}

}  // namespace
}  // namespace lumavane::supervisor
