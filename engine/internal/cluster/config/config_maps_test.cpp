// Config map rows, the editor's view and the checks of an edit, from small
// objects that each show one rule.

#include "cluster/config/config_maps.hpp"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "json/write.hpp"
#include "kube/util/base64.hpp"

namespace lumavane::cluster::config {
namespace {

using Strings = std::vector<std::string>;

// Throws on malformed JSON, so a mistyped fixture fails its test instead of passing as an empty
// object.
bj::value json_of(const std::string& text) { return boost::json::parse(text); }

// The text must be a valid RFC 3339 time, as the result is dereferenced unchecked.
kube::TimePoint at(const char* text) { return *kube::parse_rfc3339(text); }

class ConfigMapsTest : public ::testing::Test {
 protected:
  // Pins the zone to UTC before each test, so that the times written in the expected texts do not
  // depend on the machine. tzset() makes the C library read the changed variable.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

TEST(ConfigStorageKey, LettersDigitsDotsDashesAndUnderscoresOnly) {
  const struct {
    std::string key;
    std::string error;  // "" when accepted
  } cases[] = {
      {"a-b.c_D9", ""},
      {".", ""},
      {"..", ""},
      // No length limit; a megabyte of key is read without recursion.
      {std::string(1 << 20, 'k'), ""},
      {"", "keys cannot be empty"},
      {"a/b", R"(key "a/b" must contain only letters, numbers, dots, dashes, and underscores)"},
      {"a b", R"(key "a b" must contain only letters, numbers, dots, dashes, and underscores)"},
      {"a\"b\\", R"(key "a\"b\\" must contain only letters, numbers, dots, dashes, and underscores)"},
      {"line\n\t\x01", R"(key "line\n\t\x01" must contain only letters, numbers, dots, dashes, and underscores)"},
      {"caf\xc3\xa9", "key \"caf\xc3\xa9\" must contain only letters, numbers, dots, dashes, and underscores"},
      {"bad\xff", R"(key "bad\xff" must contain only letters, numbers, dots, dashes, and underscores)"},
      {"c1\xc2\x85", R"(key "c1\u0085" must contain only letters, numbers, dots, dashes, and underscores)"},
      {"key\n", R"(key "key\n" must contain only letters, numbers, dots, dashes, and underscores)"},
  };
  for (const auto& c : cases) {
    auto s = validateConfigStorageKey(c.key);
    // An accepted key is mapped to "", so one comparison covers both outcomes and a failure shows
    // the text that came instead.
    EXPECT_EQ(s ? std::string() : s.error().text(), c.error) << c.key;
  }
}

// Sizes are sums of key bytes and value bytes. The accented letter takes two bytes, so with its
// key "e" the size is 3; a key held in both maps with empty values is listed twice and gives 2.
TEST_F(ConfigMapsTest, SummaryRowsCountKeysAndBytesOverBothMaps) {
  const auto now = at("2026-12-15T10:00:00Z");
  const struct {
    const char* name;
    const char* object;
    Strings keys;
    std::int64_t data, binary, size;
    bool immutable;
  } cases[] = {
      {"text b and a, binary c",
       R"({"data":{"b":"1","a":"2"},"binaryData":{"c":"AAEC"}})",
       {"a", "b", "c"},
       2,
       1,
       1 + 1 + 1 + 1 + 1 + 3,
       false},
      {"one text entry", R"({"data":{"k":"vv"}})", {"k"}, 1, 0, 3, false},
      {"nothing", R"({})", {}, 0, 0, 0, false},
      {"utf-8 bytes, not characters", R"({"data":{"e":"\u00e9"}})", {"e"}, 1, 0, 3, false},
      {"a key in both maps", R"({"data":{"x":""},"binaryData":{"x":""}})", {"x", "x"}, 1, 1, 2, false},
      {"byte order, not letter order", R"({"data":{"b":"","B":"","_":""}})", {"B", "_", "b"}, 3, 0, 3, false},
      {"immutable", R"({"immutable":true,"data":{}})", {}, 0, 0, 0, true},
  };
  for (const auto& c : cases) {
    auto row = convertConfigMap(json_of(c.object), now);
    // An ordered comparison, so it pins the byte order and the kept duplicates as well as the set
    // of keys.
    EXPECT_EQ(row.keys, c.keys) << c.name;
    EXPECT_EQ(row.dataKeyCount, c.data) << c.name;
    EXPECT_EQ(row.binaryKeyCount, c.binary) << c.name;
    EXPECT_EQ(row.sizeBytes, c.size) << c.name;
    EXPECT_EQ(row.immutable, c.immutable) << c.name;
  }
}

// Member order, members left out when empty, keys never null.
TEST_F(ConfigMapsTest, WireFormOfRowsListsAndTheEditorsView) {
  const auto now = at("2026-12-15T10:00:00Z");
  // The managed fields are here to show that they reach neither the row nor the editor's view.
  const auto full = json_of(R"({"metadata":{"name":"app","namespace":"web","resourceVersion":"42",
      "creationTimestamp":"2026-12-15T09:58:00Z","labels":{"l":"1"},"annotations":{"a":"2"},
      "managedFields":[{"manager":"kubectl"}]},"data":{"k":"v"},"binaryData":{"b":"AAEC"},"immutable":true})");
  const auto bare = json_of(R"({"metadata":{"name":"bare","namespace":"web","resourceVersion":"7",
      "creationTimestamp":"2026-12-15T09:00:00Z"}})");

  // Comparing written text pins the order of members too. The size 6 is "k" and "v" with one byte
  // each, plus "b" and the 3 decoded bytes of "AAEC"; the age is the two minutes from 09:58 to
  // 10:00.
  EXPECT_EQ(json::write(json::to_value(convertConfigMap(full, now))),
            R"({"name":"app","namespace":"web","keys":["b","k"],"dataKeyCount":1,"binaryKeyCount":1,"sizeBytes":6,)"
            R"("immutable":true,"age":"2m","creationTimestamp":"2026-12-15T09:58:00Z","labels":{"l":"1"},)"
            R"("annotations":{"a":"2"}})");
  EXPECT_EQ(json::write(json::to_value(convertConfigMap(bare, now))),
            R"({"name":"bare","namespace":"web","keys":[],"dataKeyCount":0,"binaryKeyCount":0,"sizeBytes":0,)"
            R"("immutable":false,"age":"1h","creationTimestamp":"2026-12-15T09:00:00Z"})");
  // A result that no row was added to must still give an empty array, not null.
  EXPECT_EQ(json::write(json::to_value(ListConfigMapsResult{})), R"({"items":[],"totalCount":0})");

  EXPECT_EQ(json::write(json::to_value(convertConfigMapEditData(full, now))),
            R"({"name":"app","namespace":"web","resourceVersion":"42","immutable":true,"data":{"k":"v"},)"
            R"("binaryData":{"b":"AAEC"},"age":"2m","creationTimestamp":"2026-12-15T09:58:00Z",)"
            R"("labels":{"l":"1"},"annotations":{"a":"2"}})");
  // With no entries at all, data stays as {} while binaryData is left out, because only the latter
  // is marked omit_empty. Empty labels and annotations are left out as well.
  EXPECT_EQ(json::write(json::to_value(convertConfigMapEditData(bare, now))),
            R"({"name":"bare","namespace":"web","resourceVersion":"7","immutable":false,"data":{},)"
            R"("age":"1h","creationTimestamp":"2026-12-15T09:00:00Z"})");
  // An object without a creation time shows none.
  EXPECT_EQ(convertConfigMap(json_of("{}"), now).meta.creationTimestamp, "");
}

// In the binary cases the two keys take 1 byte each and "AAEC" takes 3 decoded, so a text of
// 1048576 - 5 bytes fills the limit exactly. Counting the 4 encoded characters would refuse it.
// The case with a bad key in each map shows which one is reported.
TEST(ConfigMapUpdate, KeysBase64AndTheLimitOverKeysAndValues) {
  // Leaves room for exactly one byte of key, so "k" with this value lands on the limit and one
  // more byte passes it.
  const std::string mib_less_key(1048576 - 1, 'v');
  const struct {
    const char* name;
    StringMap data, binary;
    std::string error;  // "" when accepted
  } cases[] = {
      {"exactly 1 MiB of text", {{"k", mib_less_key}}, {}, ""},
      {"one byte more", {{"k", mib_less_key + "v"}}, {}, "ConfigMap data exceeds the 1 MiB Kubernetes limit"},
      {"binary counted decoded: exactly 1 MiB", {{"t", std::string(1048576 - 1 - 1 - 3, 'v')}}, {{"b", "AAEC"}}, ""},
      {"binary counted decoded: one more",
       {{"t", std::string(1048576 - 1 - 1 - 3 + 1, 'v')}},
       {{"b", "AAEC"}},
       "ConfigMap data exceeds the 1 MiB Kubernetes limit"},
      {"keys count too", {{std::string(1048576, 'k'), ""}}, {}, ""},
      {"keys count too, one more",
       {{std::string(1048576, 'k'), "v"}},
       {},
       "ConfigMap data exceeds the 1 MiB Kubernetes limit"},
      {"binary not padded", {}, {{"b", "abc"}}, R"(binary data for key "b" is not valid base64)"},
      {"binary with a line break", {}, {{"b", "AAEC\n"}}, R"(binary data for key "b" is not valid base64)"},
      {"bad binary key",
       {},
       {{"a/b", "AAEC"}},
       R"(key "a/b" must contain only letters, numbers, dots, dashes, and underscores)"},
      {"text keys before binary keys", {{"", "x"}}, {{"a b", "!"}}, "keys cannot be empty"},
      {"nothing", {}, {}, ""},
  };
  for (const auto& c : cases) {
    auto decoded = validateConfigMapUpdate(c.data, c.binary);
    EXPECT_EQ(decoded ? std::string() : decoded.error().text(), c.error) << c.name;
  }
  auto decoded = validateConfigMapUpdate({{"t", "x"}}, {{"b", "AAEC"}, {"e", ""}});
  // Must be an ASSERT: the next line dereferences the result, which holds no map after a refusal.
  ASSERT_TRUE(decoded);
  // The explicit length is needed because the first byte is NUL, which would otherwise end the
  // string at once. An empty binary value is kept as an entry with no bytes.
  EXPECT_EQ(*decoded, (std::map<std::string, std::string>{{"b", std::string("\0\1\2", 3)}, {"e", ""}}));
}

}  // namespace
}  // namespace lumavane::cluster::config
