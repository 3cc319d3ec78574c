// Secret rows from full objects and from the Table form, the redacted YAML
// document, the editor's view and the checks of an edit.

#include "cluster/config/secrets.hpp"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "cluster/rows/list_items.hpp"
#include "json/write.hpp"
#include "kube/util/base64.hpp"
#include "kube/util/yaml_view.hpp"

namespace lumavane::cluster::config {
namespace {

using Strings = std::vector<std::string>;

bj::value json_of(const std::string& text) { return boost::json::parse(text); }

kube::TimePoint at(const char* text) { return *kube::parse_rfc3339(text); }

std::string b64(std::string_view bytes) { return kube::base64_encode(bytes); }

class SecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

// The rows of a Table answer fed to the reader in pieces of `piece` bytes,
// each written as JSON; "error" when the reader refuses the answer.
Strings table_rows(const std::string& answer, std::size_t piece, const std::string& asked = "") {
  SecretTableRows rows(asked);
  Strings out;
  rows::ListItemReader reader(rows::table_shape(), [&](std::string_view array, const bj::value& item) {
    if (auto row = rows.add(array, item)) out.push_back(json::write(json::to_value(*row)));
  });
  for (std::size_t i = 0; i < answer.size(); i += piece) {
    if (!reader.write(std::string_view(answer).substr(i, piece))) return {"error"};
  }
  if (!reader.finish() || reader.kind() != "Table") return {"error"};
  return out;
}

const std::string kColumns =
    R"("columnDefinitions":[{"name":"Name","type":"string","format":"name"},{"name":"Type","type":"string"},)"
    R"({"name":"Data","type":"string"},{"name":"Age","type":"string"}])";

std::string row(const std::string& cells, const std::string& ns) {
  return R"({"cells":[)" + cells + R"(],"object":{"kind":"PartialObjectMetadata","apiVersion":"meta.k8s.io/v1",)" +
         R"("metadata":{"name":"x","namespace":")" + ns +
         R"(","managedFields":[{"manager":"kubectl","fieldsV1":{"f:data":{".":{}}}}]}}})";
}

TEST(SecretTable, RowsAreMappedFromTheColumnsByName) {
  const struct {
    const char* name;
    std::string answer;
    std::string asked;
    Strings rows;
  } cases[] = {
      {"no namespace column: the namespace comes from the row's object",
       R"({"kind":"Table","apiVersion":"meta.k8s.io/v1","metadata":{"resourceVersion":"5"},)" + kColumns +
           R"(,"rows":[)" + row(R"("db","Opaque",2,"5m")", "team-a") + "," +
           row(R"("tls","kubernetes.io/tls",3,"12d")", "team-b") + "]}",
       "",
       {R"({"name":"db","namespace":"team-a","type":"Opaque","keys":[],"dataKeyCount":2,"sizeBytes":-1,)"
        R"("immutable":false,"metadataOnly":true,"age":"5m","creationTimestamp":""})",
        R"({"name":"tls","namespace":"team-b","type":"kubernetes.io/tls","keys":[],"dataKeyCount":3,"sizeBytes":-1,)"
        R"("immutable":false,"metadataOnly":true,"age":"12d","creationTimestamp":""})"}},
      {"a data cell that is not a number counts 0; one with spaces is read",
       R"({"kind":"Table",)" + kColumns + R"(,"rows":[)" + row(R"("a","Opaque","many","1s")", "n") + "," +
           row(R"("b","Opaque"," 4 ","1s")", "n") + "," + row(R"("c","Opaque",null,"1s")", "n") + "]}",
       "",
       {R"({"name":"a","namespace":"n","type":"Opaque","keys":[],"dataKeyCount":0,"sizeBytes":-1,)"
        R"("immutable":false,"metadataOnly":true,"age":"1s","creationTimestamp":""})",
        R"({"name":"b","namespace":"n","type":"Opaque","keys":[],"dataKeyCount":4,"sizeBytes":-1,)"
        R"("immutable":false,"metadataOnly":true,"age":"1s","creationTimestamp":""})",
        R"({"name":"c","namespace":"n","type":"Opaque","keys":[],"dataKeyCount":0,"sizeBytes":-1,)"
        R"("immutable":false,"metadataOnly":true,"age":"1s","creationTimestamp":""})"}},
      {"a row without a name is left out, also one with too few cells",
       R"({"kind":"Table",)" + kColumns + R"(,"rows":[)" + row(R"("","Opaque",1,"1s")", "n") + "," +
           R"({"cells":[]},{"object":{}},)" + row(R"("kept","Opaque",1,"1s")", "n") + "]}",
       "",
       {R"({"name":"kept","namespace":"n","type":"Opaque","keys":[],"dataKeyCount":1,"sizeBytes":-1,)"
        R"("immutable":false,"metadataOnly":true,"age":"1s","creationTimestamp":""})"}},
      {"the row's metadata gives the creation time and labels, never the annotations",
       R"({"kind":"Table",)" + kColumns +
           R"(,"rows":[{"cells":["db","Opaque",1,"5m"],"object":{"metadata":{"name":"db","namespace":"n",)"
           R"("creationTimestamp":"2026-12-16T10:00:00Z","labels":{"app":"shop"},)"
           R"("annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{\"data\":{\"pw\":\"c2VjcmV0\"}}"}}}}]})",
       "",
       {R"({"name":"db","namespace":"n","type":"Opaque","keys":[],"dataKeyCount":1,"sizeBytes":-1,)"
        R"("immutable":false,"metadataOnly":true,"age":"5m","creationTimestamp":"2026-12-16T10:00:00Z",)"
        R"("labels":{"app":"shop"}})"}},
      {"a namespace column wins; without column and object the namespace asked for",
       R"({"kind":"Table","columnDefinitions":[{"name":"NAMESPACE"},{"name":"name"},{"name":"data"}],"rows":[)"
       R"({"cells":["cell-ns","a",1],"object":{"metadata":{"namespace":"object-ns"}}},)"
       R"({"cells":["","b",1]}]})",
       "asked",
       {R"({"name":"a","namespace":"cell-ns","type":"","keys":[],"dataKeyCount":1,"sizeBytes":-1,)"
        R"("immutable":false,"metadataOnly":true,"age":"","creationTimestamp":""})",
        R"({"name":"b","namespace":"asked","type":"","keys":[],"dataKeyCount":1,"sizeBytes":-1,)"
        R"("immutable":false,"metadataOnly":true,"age":"","creationTimestamp":""})"}},
      {"a later column of the same name replaces the earlier",
       R"({"kind":"Table","columnDefinitions":[{"name":"Name"},{"name":"name"}],"rows":[{"cells":["first","second"]}]})",
       "",
       {R"({"name":"second","namespace":"","type":"","keys":[],"dataKeyCount":0,"sizeBytes":-1,)"
        R"("immutable":false,"metadataOnly":true,"age":"","creationTimestamp":""})"}},
      {"no rows", R"({"kind":"Table",)" + kColumns + R"(,"rows":[]})", "", {}},
      {"an answer of another kind is not a table", R"({"kind":"SecretList","items":[]})", "", {"error"}},
      {"cut short", R"({"kind":"Table",)" + kColumns + R"(,"rows":[)", "", {"error"}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, c.answer.size()}) {
      EXPECT_EQ(table_rows(c.answer, piece, c.asked), c.rows) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(SecretTable, RowObjectsComeWithoutManagedFieldsAndColumnsAsTheyAre) {
  const std::string answer =
      R"({"kind":"Table",)" + kColumns + R"(,"rows":[)" + row(R"("db","Opaque",2,"5m")", "a") + "]}";
  Strings seen;
  rows::ListItemReader reader(rows::table_shape(), [&](std::string_view array, const bj::value& item) {
    seen.push_back(std::string(array) + " " + json::write(item));
  });
  ASSERT_TRUE(reader.write(answer));
  ASSERT_TRUE(reader.finish());
  EXPECT_EQ(reader.kind(), "Table");
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], R"(columnDefinitions {"name":"Name","type":"string","format":"name"})");
  EXPECT_EQ(seen[4], R"(rows {"cells":["db","Opaque",2,"5m"],"object":{"kind":"PartialObjectMetadata",)"
                     R"("apiVersion":"meta.k8s.io/v1","metadata":{"name":"x","namespace":"a"}}})");
}

TEST_F(SecretsTest, FullObjectRowsCountDecodedBytes) {
  const auto now = at("2026-12-15T10:00:00Z");
  const auto secret = json_of(R"({"metadata":{"name":"db","namespace":"a","creationTimestamp":"2026-12-15T09:59:30Z",
      "labels":{"app":"db"},"annotations":{"note":"kept","kubectl.kubernetes.io/last-applied-configuration":
      "{\"data\":{\"password\":\"aHVudGVyMg==\"}}"}},"type":"Opaque","data":{"password":")" +
                              b64("hunter2") + R"(","b":""},"immutable":false})");
  EXPECT_EQ(json::write(json::to_value(convertSecret(secret, now))),
            R"({"name":"db","namespace":"a","type":"Opaque","keys":["b","password"],"dataKeyCount":2,)"
            R"("sizeBytes":16,"immutable":false,"age":"30s","creationTimestamp":"2026-12-15T09:59:30Z",)"
            R"("labels":{"app":"db"},"annotations":{"kubectl.kubernetes.io/last-applied-configuration":"<redacted>",)"
            R"("note":"kept"}})");
  EXPECT_EQ(json::write(json::to_value(ListSecretsResult{})), R"({"items":[],"totalCount":0})");
}

TEST(SecretYaml, EveryValueIsRedactedAndOnlyTheNamedMembersCarried) {
  const struct {
    const char* name;
    std::string secret;
    std::string document;
  } cases[] = {
      {"keys a and b",
       R"({"metadata":{"name":"s","namespace":"n","uid":"u-1","resourceVersion":"9","labels":{"l":"1"},
          "annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{\"data\":{\"a\":\"c2VjcmV0\"}}"},
          "managedFields":[{"manager":"m"}],"creationTimestamp":"2026-01-01T00:00:00Z","ownerReferences":[{"name":"o"}]},
          "type":"Opaque","data":{"a":"c2VjcmV0","b":"dG9w"},"immutable":true})",
       R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"s","namespace":"n","labels":{"l":"1"},)"
       R"("annotations":{"kubectl.kubernetes.io/last-applied-configuration":"<redacted>"}},)"
       R"("type":"Opaque","data":{"a":"<redacted>","b":"<redacted>"},"immutable":true})"},
      {"no data, immutable unset", R"({"metadata":{"name":"s","namespace":"n"},"type":"Opaque"})",
       R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"s","namespace":"n"},"type":"Opaque"})"},
      {"empty data, immutable false",
       R"({"metadata":{"name":"s","namespace":"n","labels":{}},"type":"kubernetes.io/tls","data":{},"immutable":false})",
       R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"s","namespace":"n"},"type":"kubernetes.io/tls",)"
       R"("immutable":false})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::write(secretYamlDocument(json_of(c.secret))), c.document) << c.name;
  }
  // The YAML text carries no stored value.
  const auto yaml =
      kube::yaml_view(secretYamlDocument(json_of(R"({"metadata":{"name":"s"},"data":{"k":"c2VjcmV0"}})")));
  EXPECT_EQ(yaml.find("c2VjcmV0"), std::string::npos) << yaml;
  EXPECT_NE(yaml.find("k: <redacted>"), std::string::npos) << yaml;
}

TEST_F(SecretsTest, RevealGivesTextForUtf8AndBase64ForOtherBytes) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const struct {
    const char* name;
    std::string bytes;
    bool binary;
  } cases[] = {
      {"plain text", "hello world", false},
      {"empty", "", false},
      {"multi-byte UTF-8", "caf\xc3\xa9 \xf0\x9f\x94\x91", false},
      {"NUL is UTF-8", std::string("a\0b", 3), false},
      {"a PNG image", png, true},
      {"overlong form", "\xc0\xaf", true},
      {"surrogate", "\xed\xa0\x80", true},
      {"past U+10FFFF", "\xf4\x90\x80\x80", true},
      {"cut short", "\xe2\x82", true},
  };
  for (const auto& c : cases) {
    const auto secret = json_of(R"({"data":{"k":")" + b64(c.bytes) + R"("}})");
    auto d = convertSecretEditData(secret, at("2026-12-15T10:00:00Z"));
    ASSERT_EQ(d.entries.size(), 1u) << c.name;
    EXPECT_EQ(d.entries[0].binary, c.binary) << c.name;
    EXPECT_EQ(d.entries[0].value, c.binary ? b64(c.bytes) : c.bytes) << c.name;
  }

  const auto secret = json_of(R"({"metadata":{"name":"s","namespace":"n","resourceVersion":"3",
      "creationTimestamp":"2026-12-15T09:00:00Z"},"type":"Opaque","data":{"z":"eg==","a":"YQ=="}})");
  EXPECT_EQ(json::write(json::to_value(convertSecretEditData(secret, at("2026-12-15T10:00:00Z")))),
            R"({"name":"s","namespace":"n","resourceVersion":"3","immutable":false,"type":"Opaque",)"
            R"("entries":[{"key":"a","value":"a","binary":false},{"key":"z","value":"z","binary":false}],)"
            R"("age":"1h","creationTimestamp":"2026-12-15T09:00:00Z"})");
  const auto empty = json::write(json::to_value(convertSecretEditData(json_of("{}"), at("2026-12-15T10:00:00Z"))));
  EXPECT_NE(empty.find(R"("entries":[])"), std::string::npos) << empty;
}

TEST(SecretUpdate, FirstBadEntryInTheEditorsOrderAndTheLimit) {
  const std::string mib(1048576 - 1, 'v');
  const struct {
    const char* name;
    std::vector<SecretEditEntry> entries;
    std::string error;  // "" when accepted
  } cases[] = {
      {"exactly 1 MiB", {{"k", mib, false}}, ""},
      {"one byte more", {{"k", mib + "v", false}}, "Secret data exceeds the 1 MiB Kubernetes limit"},
      {"binary counted decoded", {{"t", std::string(1048576 - 2 - 3, 'v'), false}, {"b", "AAEC", true}}, ""},
      {"binary counted decoded, one more",
       {{"t", std::string(1048576 - 2 - 3 + 1, 'v'), false}, {"b", "AAEC", true}},
       "Secret data exceeds the 1 MiB Kubernetes limit"},
      {"text counted in UTF-8 bytes",
       {{"k", std::string(1048576 - 1 - 1, 'v') + "\xc3\xa9", false}},
       "Secret data exceeds the 1 MiB Kubernetes limit"},
      {"a repeated key", {{"x", "1", false}, {"x", "2", false}}, R"(duplicate Secret key "x")"},
      {"binary not padded", {{"k", "abc", true}}, R"(value for key "k" is not valid base64)"},
      {"text is not decoded", {{"k", "abc", false}}, ""},
      {"the first bad entry is reported",
       {{"ok", "1", false}, {"a b", "1", false}, {"", "1", false}},
       R"(key "a b" must contain only letters, numbers, dots, dashes, and underscores)"},
      {"a bad key before its repeat",
       {{"x", "", false}, {"x/", "", false}, {"x", "", false}},
       R"(key "x/" must contain only letters, numbers, dots, dashes, and underscores)"},
      {"an empty list empties the secret", {}, ""},
  };
  for (const auto& c : cases) {
    auto data = validateSecretUpdate(c.entries);
    EXPECT_EQ(data ? std::string() : data.error().text(), c.error) << c.name;
  }
  auto data = validateSecretUpdate({{"t", "text", false}, {"b", "AAEC", true}});
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, (std::map<std::string, std::string>{{"b", std::string("\0\1\2", 3)}, {"t", "text"}}));
}

}  // namespace
}  // namespace lumavane::cluster::config
