/*
 * Checks which changes events and lists produce, how the byte total follows the held rows, and how
 * keys are built. The event cases come from a table and each runs on a fresh set; the list test
 * fills a set through events and then replaces its contents. Changes are compared as short texts,
 * so a failure shows type, key and row together.
 */
#include "cluster/live/row_set.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumavane::cluster::live {
namespace {

// "TYPE key row" per change, in the order given.
std::vector<std::string> texts(const std::vector<RowChange>& changes) {
  std::vector<std::string> out;
  for (const auto& c : changes) out.push_back(c.type + " " + c.key + " " + c.row);
  return out;
}

struct Event {
  const char* type;
  const char* key;
  const char* version;
  const char* row;
};

TEST(RowSet, EventsBecomeTheChangesThePageMustApply) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    // The changes of all the events together, so an event that yields none simply adds nothing
    // here.
    std::vector<std::string> changes;
    std::size_t size;
  };
  // In the last case the "DELETED" text carries A2, the row of the event, though A1 was held; the
  // second delete finds no key and gives nothing.
  const std::vector<Case> cases = {
      {"added", {{"ADDED", "ns/a", "1", "A1"}}, {"ADDED ns/a A1"}, 1},
      {"an event at the version held changes nothing",
       {{"ADDED", "ns/a", "1", "A1"}, {"MODIFIED", "ns/a", "1", "A1"}},
       {"ADDED ns/a A1"},
       1},
      {"a new version modifies, an ADDED of a held object too",
       {{"ADDED", "ns/a", "1", "A1"}, {"MODIFIED", "ns/a", "2", "A2"}, {"ADDED", "ns/a", "3", "A3"}},
       {"ADDED ns/a A1", "MODIFIED ns/a A2", "MODIFIED ns/a A3"},
       1},
      {"a MODIFIED of an object not held adds it", {{"MODIFIED", "b", "4", "B"}}, {"ADDED b B"}, 1},
      {"deleted with its last row, once",
       {{"ADDED", "ns/a", "1", "A1"}, {"DELETED", "ns/a", "2", "A2"}, {"DELETED", "ns/a", "2", "A2"}},
       {"ADDED ns/a A1", "DELETED ns/a A2"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RowSet set;
    std::vector<RowChange> all;
    for (const auto& e : c.events) {
      for (auto& change : set.apply(e.type, e.key, e.version, e.row)) all.push_back(std::move(change));
    }
    EXPECT_EQ(texts(all), c.changes);
    EXPECT_EQ(set.size(), c.size);
  }
}

TEST(RowSet, AFreshListGivesOnlyTheDifferences) {
  RowSet set;
  set.apply("ADDED", "ns/same", "1", "S");
  set.apply("ADDED", "ns/changed", "1", "C1");
  set.apply("ADDED", "ns/gone", "1", "G");
  auto changes = set.replace({{"ns/same", "1", "S"}, {"ns/changed", "2", "C2"}, {"ns/new", "5", "N"}});
  // Deletions are found by walking an unordered map, so the changes are sorted by key before the
  // comparison.
  std::sort(changes.begin(), changes.end(), [](const RowChange& a, const RowChange& b) { return a.key < b.key; });
  EXPECT_EQ(texts(changes),
            (std::vector<std::string>{"MODIFIED ns/changed C2", "DELETED ns/gone G", "ADDED ns/new N"}));
  EXPECT_EQ(texts(set.snapshot()),
            (std::vector<std::string>{"ADDED ns/changed C2", "ADDED ns/new N", "ADDED ns/same S"}));
}

TEST(RowSet, CountsTheBytesItHolds) {
  RowSet set;
  // Key "ns/a" is 4 bytes, version "12" is 2 and the row is 7, 13 in all; the shorter row then
  // brings the total to 8.
  set.apply("ADDED", "ns/a", "12", "{\"x\":1}");
  EXPECT_EQ(set.bytes(), 4u + 2u + 7u);
  set.apply("MODIFIED", "ns/a", "13", "{}");
  EXPECT_EQ(set.bytes(), 4u + 2u + 2u);
  set.apply("DELETED", "ns/a", "14", "{}");
  EXPECT_EQ(set.bytes(), 0u);
  // A list recounts from zero: one byte each for key, version and row.
  set.replace({{"b", "1", "B"}});
  EXPECT_EQ(set.bytes(), 3u);
}

TEST(RowSet, KeysNameTheNamespaceWhenThereIsOne) {
  EXPECT_EQ(row_key("ns", "a"), "ns/a");
  EXPECT_EQ(row_key("", "a"), "a");
}

}  // namespace
}  // namespace lumavane::cluster::live
