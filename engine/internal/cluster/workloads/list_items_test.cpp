/*
 * Checks the reader that takes a list answer in pieces and hands over its items one at a time. The
 * helpers cut an answer into pieces of a chosen size, write them in order and then finish the
 * reader, and the table tests repeat each case with several sizes. Results must not depend on
 * where the cuts fall, even inside a key, an escape or a number. The last test sends a whole
 * deployment through the reader and compares it with the original.
 */
#include "cluster/rows/list_items.hpp"

#include "cluster/workloads/row_fields.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/serialize.hpp>

#include "cluster/workloads/test_support.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::workloads {
namespace {

// Feeds `answer` to `reader` in pieces of `piece` bytes; false when it refuses them.
bool feed(ListItemReader& reader, std::string_view answer, std::size_t piece) {
  // `piece` must be above zero, or the loop would not advance. The last piece may be shorter: 10
  // bytes in pieces of 3 arrive as 3, 3, 3 and 1.
  for (std::size_t at = 0; at < answer.size(); at += piece) {
    if (!reader.write(answer.substr(at, piece)).ok()) return false;
  }
  // An answer that is cut short may have each of its pieces accepted, so the end has to be
  // reported before success is known.
  return reader.finish().ok();
}

// The items of `answer` fed in pieces of `piece` bytes, each written back
// as compact JSON; "error" when the reader refuses the answer.
std::vector<std::string> read_in_pieces(const std::string& answer, std::size_t piece) {
  std::vector<std::string> items;
  // Each item is turned into text inside the callback, so nothing refers to the reader's memory
  // afterwards.
  ListItemReader reader([&](const boost::json::value& item) { items.push_back(json::write(item)); });
  // Items delivered before the failure are dropped, so a refused answer compares equal to the
  // single entry "error" whatever the piece size.
  if (!feed(reader, answer, piece)) return {"error"};
  // The reader's own count has to match the number of callbacks.
  EXPECT_EQ(reader.items(), items.size());
  return items;
}

TEST(ListItemReader, ItemsComeOneByOneWithoutManagedFieldsHoweverTheBytesArrive) {
  const struct {
    const char* name;
    std::string answer;
    std::vector<std::string> items;
  } cases[] = {
      {"list metadata before and after the items",
       R"({"kind":"PodList","metadata":{"resourceVersion":"9","items":[{"x":1}]},"items":[{"a":1},{"b":[true,null,2.5]}],"tail":{"items":[{"c":1}]}})",
       {R"({"a":1})", R"({"b":[true,null,2.5]})"}},
      {"managed fields dropped, the rest of metadata kept",
       R"({"items":[{"metadata":{"name":"p","managedFields":[{"manager":"kubectl","fieldsV1":{"f:spec":{"f:x":{}}}}],"uid":"u"},"spec":{"managedFields":[1]}}]})",
       {R"({"metadata":{"name":"p","uid":"u"},"spec":{"managedFields":[1]}})"}},
      {"managed fields of another shape",
       R"({"items":[{"metadata":{"managedFields":"odd","name":"p"}}]})",
       {R"({"metadata":{"name":"p"}})"}},
      {"managed fields only at the item's own metadata",
       R"({"items":[{"spec":{"template":{"metadata":{"managedFields":[2]}}}}]})",
       {R"({"spec":{"template":{"metadata":{"managedFields":[2]}}}})"}},
      {"escapes, unicode and big numbers",
       R"({"items":[{"s":"a\"b\\c\u00e9\n","n":18446744073709551615,"m":-9223372036854775808,"e":1e3}]})",
       {R"({"s":"a\"b\\c)"
        "\xc3\xa9"
        R"(\n","n":18446744073709551615,"m":-9223372036854775808,"e":1000})"}},
      {"empty and nested containers",
       R"({"items":[{"a":{},"b":[],"c":[[{}],[]]}]})",
       {R"({"a":{},"b":[],"c":[[{}],[]]})"}},
      {"no items", R"({"kind":"PodList","items":[]})", {}},
      {"null items", R"({"kind":"PodList","items":null})", {}},
      {"not JSON", R"({"items":[{"a":1},])", {"error"}},
      {"cut short", R"({"items":[{"a":1})", {"error"}},
  };
  for (const auto& c : cases) {
    // Size 1 puts a cut between every two bytes, 3 and 7 shift the cuts about, and the full size
    // sends the answer whole.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, c.answer.size()}) {
      EXPECT_EQ(read_in_pieces(c.answer, piece), c.items) << c.name << ", pieces of " << piece;
    }
  }
}

// The list's own metadata: where the next page starts and the version the
// list was read at; an item's metadata or another member's is neither.
TEST(ListItemReader, TheNextPageTokenAndTheVersionAreTheListsOwnMetadata) {
  const struct {
    const char* name;
    std::string answer;
    std::string token;
    std::string version;
  } cases[] = {
      {"before the items", R"({"metadata":{"resourceVersion":"9","continue":"eyJ2Ijo"},"items":[{"a":1}]})", "eyJ2Ijo",
       "9"},
      {"after the items", R"({"items":[{"a":1}],"metadata":{"continue":"next\u003d","resourceVersion":"12"}})",
       "next\u003d", "12"},
      {"escaped text", R"({"metadata":{"continue":"a\"b"},"items":[]})", "a\"b", ""},
      {"last page", R"({"metadata":{"resourceVersion":"9"},"items":[{"a":1}]})", "", "9"},
      {"empty token", R"({"metadata":{"continue":""},"items":[]})", "", ""},
      {"an item's own metadata", R"({"items":[{"metadata":{"continue":"no","resourceVersion":"3"}}]})", "", ""},
      {"another member's object", R"({"status":{"continue":"no","resourceVersion":"3"},"items":[]})", "", ""},
      {"nested below the list's metadata", R"({"metadata":{"x":{"continue":"no","resourceVersion":"3"}},"items":[]})",
       "", ""},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{4}, c.answer.size()}) {
      // The items are ignored here, but the callback still has to be there to receive them.
      ListItemReader reader([](const boost::json::value&) {});
      // Stops at a refused answer, since the token and version are compared only after a complete
      // read.
      ASSERT_TRUE(feed(reader, c.answer, piece)) << c.name;
      EXPECT_EQ(reader.continue_token(), c.token) << c.name << ", pieces of " << piece;
      EXPECT_EQ(reader.resource_version(), c.version) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(ListItemReader, ObjectsFromTheApiServerKeepEverythingButManagedFields) {
  auto object = testing::fixture("deployment.json");
  // Serialized while the object is still whole, so any managed fields it has go through the
  // reader; they are erased from the expected value only later.
  auto answer = R"({"kind":"DeploymentList","items":[)" + boost::json::serialize(object) + "]}";
  std::vector<boost::json::value> items;
  // A copy in memory of its own: the item's memory is reused for the next.
  ListItemReader reader([&](const boost::json::value& item) { items.emplace_back(item, boost::json::storage_ptr()); });
  ASSERT_TRUE(reader.write(answer).ok());
  ASSERT_TRUE(reader.finish().ok());
  // Has to stop the test on failure, because items[0] is read below.
  ASSERT_EQ(items.size(), 1u);
  object.at("metadata").as_object().erase("managedFields");
  EXPECT_EQ(items[0], object);
}

}  // namespace
}  // namespace lumavane::cluster::workloads
