#include "cluster/watcher/pod_versions.hpp"

#include <gtest/gtest.h>

namespace lumavane::cluster::watcher {
namespace {

TEST(PodVersions, EventsTheListAlreadyHoldsAreNotSent) {
  PodVersions v;
  v.listed("a", {{"shop/web-1", "10"}, {"shop/web-2", "11"}});
  struct Step {
    const char* type;
    const char* key;
    const char* version;
    bool replayed;
    bool sent;
  } steps[] = {
      {"ADDED", "shop/web-1", "10", true, false},      // replayed, unchanged
      {"ADDED", "shop/web-2", "12", true, true},       // changed since the list
      {"MODIFIED", "shop/web-2", "12", false, false},  // already sent
      {"ADDED", "shop/web-3", "13", false, true},      // new
      {"MODIFIED", "shop/web-3", "14", false, true},
      {"DELETED", "shop/web-1", "15", false, true},
      {"ADDED", "shop/web-1", "10", true, true},  // deleted meanwhile: no longer held
      {"MODIFIED", "shop/web-4", "", false, true},
      {"MODIFIED", "shop/web-4", "", false, true},  // no version: never taken for unchanged
  };
  for (const auto& s : steps) {
    EXPECT_EQ(v.admit("a", s.type, s.key, s.version, s.replayed), s.sent) << s.type << " " << s.key << " " << s.version;
  }
}

// Each list counts and names its version, per context; an event the page is
// sent is no list.
TEST(PodVersions, EachListCountsAndNamesTheVersionItWasReadAt) {
  PodVersions v;
  EXPECT_EQ(v.lists("a"), 0u);
  EXPECT_FALSE(v.list_version("a"));
  v.listed("a", {{"shop/web-1", "10"}}, "12");
  EXPECT_TRUE(v.admit("a", "MODIFIED", "shop/web-1", "13", false));
  v.listed("b", {}, "40");
  v.listed("a", {}, "");
  EXPECT_EQ(v.lists("a"), 2u);
  EXPECT_EQ(v.list_version("a"), "");
  EXPECT_EQ(v.lists("b"), 1u);
  EXPECT_EQ(v.list_version("b"), "40");
}

TEST(PodVersions, BeforeAnyListOnlyTheReplayIsHeldBack) {
  PodVersions v;
  EXPECT_FALSE(v.admit("a", "ADDED", "shop/web-1", "10", true));
  EXPECT_TRUE(v.admit("a", "MODIFIED", "shop/web-1", "11", false));
  EXPECT_TRUE(v.admit("a", "MODIFIED", "shop/web-1", "11", false)) << "nothing is held without a list";
  EXPECT_TRUE(v.admit("a", "DELETED", "shop/web-1", "12", true));
}

TEST(PodVersions, TheWatchsOwnListIsHeldOnlyWhenThePageHasNone) {
  PodVersions v;
  EXPECT_TRUE(v.adopt("a", {{"ns/web", "5"}}, "9"));
  EXPECT_EQ(v.list_version("a"), "9");
  // Not a list of the page's.
  EXPECT_EQ(v.lists("a"), 0u);
  EXPECT_FALSE(v.admit("a", "ADDED", "ns/web", "5", true));
  EXPECT_TRUE(v.admit("a", "ADDED", "ns/new", "10", false));
  // The page's list stands: a later list of the watch's changes nothing.
  v.listed("b", {{"ns/web", "7"}}, "7");
  EXPECT_FALSE(v.adopt("b", {{"ns/web", "8"}}, "8"));
  EXPECT_EQ(v.list_version("b"), "7");
  EXPECT_TRUE(v.admit("b", "ADDED", "ns/web", "8", true));
}

TEST(PodVersions, ANewListReplacesWhatWasHeldAndContextsAreApart) {
  PodVersions v;
  v.listed("a", {{"shop/web-1", "10"}});
  v.listed("b", {{"shop/web-1", "10"}});
  v.listed("a", {{"shop/db-1", "20"}});
  EXPECT_TRUE(v.admit("a", "ADDED", "shop/web-1", "10", true)) << "the second list of a no longer holds web-1";
  EXPECT_FALSE(v.admit("a", "ADDED", "shop/db-1", "20", true));
  EXPECT_FALSE(v.admit("b", "ADDED", "shop/web-1", "10", true));
  v.forget("b");
  EXPECT_FALSE(v.admit("b", "ADDED", "shop/web-1", "10", true)) << "forgotten: as before any list";
}

}  // namespace
}  // namespace lumavane::cluster::watcher
