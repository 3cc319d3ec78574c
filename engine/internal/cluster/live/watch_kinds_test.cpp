/*
 * Checks the table against what the watch task relies on. One test runs every entry over a bare
 * object; the other builds a service's row from its own row and its Endpoints' part, as the task
 * does, and compares it with the row made by the converter and the status function directly.
 */
#include "cluster/live/watch_kinds.hpp"

#include <chrono>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "cluster/networking/services.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::live {
namespace {

TEST(WatchKinds, EveryKindHasOneEntryAPlaceAndARowThatNamesItsObject) {
  // There is only metadata here, so each converter must also cope with an object that has no spec,
  // status or data.
  const auto object = boost::json::parse(
      R"({"apiVersion":"x/v1","kind":"X","metadata":{"name":"n1","namespace":"ns1","resourceVersion":"7",
          "creationTimestamp":"2026-01-02T03:04:05Z"}})");
  std::set<std::string> names;
  for (const auto& kind : watch_kinds()) {
    SCOPED_TRACE(std::string(kind.name));
    // The insert reports false for a name seen before; a second entry of that name could never be
    // found by lookup.
    EXPECT_TRUE(names.insert(std::string(kind.name)).second);
    // Compares addresses: the lookup must return the table's own entry, not an equal one.
    EXPECT_EQ(find_watch_kind(kind.name), &kind);
    // An empty resource is right only for a custom entry, whose path comes from the subscription.
    EXPECT_EQ(kind.custom, kind.resource.empty());
    if (!kind.custom) {
      // The task starts at the first version, so an empty one would give it no path to list.
      EXPECT_FALSE(kind.versions[0].empty());
    }
    // An assertion that stops the test, because the pointer is called next.
    ASSERT_NE(kind.row, nullptr);
    const auto row = kind.row(object, std::chrono::system_clock::now());
    ASSERT_TRUE(row.is_object());
    EXPECT_EQ(row.at("name"), "n1");
    if (kind.join) {
      EXPECT_NE(kind.join->part, nullptr);
      EXPECT_NE(kind.join->row, nullptr);
      EXPECT_FALSE(kind.join->versions[0].empty());
    }
  }
  // One name the table does not hold, and one that differs from an entry only in case.
  EXPECT_EQ(find_watch_kind("pods"), nullptr);
  EXPECT_EQ(find_watch_kind("ConfigMaps"), nullptr);
}

// The watched row of a service, made of its own row and its Endpoints'
// part, is the row services.list writes for the same two objects.
TEST(WatchKinds, AServiceRowJoinsItsEndpointsAsTheServiceListDoes) {
  const auto* kind = find_watch_kind("services");
  ASSERT_NE(kind, nullptr);
  ASSERT_NE(kind->join, nullptr);
  EXPECT_EQ(kind->join->resource, "endpoints");
  const auto now = std::chrono::system_clock::now();
  // In the first case the subsets add up: two ready and one not ready, then one ready, make 3
  // ready of 4.
  const struct {
    const char* name;
    const char* spec;       // the service's spec and status members
    const char* endpoints;  // its Endpoints' subsets, or null for none
    bool read;              // the Endpoints could be listed
    std::int64_t ready, total;
    const char* status;
  } cases[] = {
      {"ready and not-ready addresses over two subsets", R"("spec":{"ports":[{"port":80}]})",
       R"([{"addresses":[{"ip":"10.0.0.1"},{"ip":"10.0.0.2"}],"notReadyAddresses":[{"ip":"10.0.0.3"}]},
           {"addresses":[{"ip":"10.0.0.4"}]}])",
       true, 3, 4, "Active"},
      {"only not-ready addresses", R"("spec":{})", R"([{"notReadyAddresses":[{"ip":"10.0.0.3"}]}])", true, 0, 1,
       "No Endpoints"},
      {"an Endpoints object without subsets", R"("spec":{})", "[]", true, 0, 0, "No Endpoints"},
      {"no Endpoints object", R"("spec":{})", nullptr, true, 0, 0, "No Endpoints"},
      {"Endpoints that may not be listed", R"("spec":{})", nullptr, false, 0, 0, "Active"},
      {"external name without Endpoints", R"("spec":{"type":"ExternalName","externalName":"x.example"})", nullptr, true,
       0, 0, "Active"},
      {"load balancer without ingress", R"("spec":{"type":"LoadBalancer"})", R"([{"addresses":[{"ip":"10.0.0.1"}]}])",
       true, 1, 1, "Pending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto service = boost::json::parse(
        std::string(R"({"metadata":{"name":"web","namespace":"shop","resourceVersion":"5"},)") + c.spec + "}");
    // Stays empty without an Endpoints object, which is what the task passes for a key it holds no
    // part for.
    std::string part;
    if (c.endpoints) {
      part = kind->join->part(boost::json::parse(
          std::string(R"({"metadata":{"name":"web","namespace":"shop"},"subsets":)") + c.endpoints + "}"));
    }
    // Both sides use the same `now`, so a field that depends on the time cannot make them differ.
    const auto watched = kind->join->row(kind->row(service, now), part, c.read);
    EXPECT_EQ(watched.at("readyEndpoints"), c.ready);
    EXPECT_EQ(watched.at("totalEndpoints"), c.total);
    EXPECT_EQ(watched.at("status"), c.status);
    // The same members in the list's order.
    auto listed = networking::convertServiceToSummary(service, now);
    // The list side changes the summary struct, while the join changes its JSON object. Comparing
    // the written text also checks the order of members, which comparing JSON objects would
    // ignore.
    networking::applyServiceEndpointStatus(listed, c.ready, c.total, c.read);
    EXPECT_EQ(json::write(watched), json::write(json::to_value(listed)));
  }
}

}  // namespace
}  // namespace lumavane::cluster::live
