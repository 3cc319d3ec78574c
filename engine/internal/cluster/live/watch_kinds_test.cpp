#include "cluster/live/watch_kinds.hpp"

#include <chrono>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

namespace lumavane::cluster::live {
namespace {

TEST(WatchKinds, EveryKindHasOneEntryAPlaceAndARowThatNamesItsObject) {
  const auto object = boost::json::parse(
      R"({"apiVersion":"x/v1","kind":"X","metadata":{"name":"n1","namespace":"ns1","resourceVersion":"7",
          "creationTimestamp":"2026-01-02T03:04:05Z"}})");
  std::set<std::string> names;
  for (const auto& kind : watch_kinds()) {
    SCOPED_TRACE(std::string(kind.name));
    EXPECT_TRUE(names.insert(std::string(kind.name)).second);
    EXPECT_EQ(find_watch_kind(kind.name), &kind);
    EXPECT_EQ(kind.custom, kind.resource.empty());
    if (!kind.custom) {
      EXPECT_FALSE(kind.versions[0].empty());
    }
    ASSERT_NE(kind.row, nullptr);
    const auto row = kind.row(object, std::chrono::system_clock::now());
    ASSERT_TRUE(row.is_object());
    EXPECT_EQ(row.at("name"), "n1");
  }
  EXPECT_EQ(find_watch_kind("pods"), nullptr);
  EXPECT_EQ(find_watch_kind("ConfigMaps"), nullptr);
}

}  // namespace
}  // namespace lumavane::cluster::live
