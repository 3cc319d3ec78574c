// The pod health rule over pod fixtures kept beside the interface's cases:
// both encodings of a pod give the same answer, the expected one.

#include "cluster/summary/pod_health.hpp"

#include <gtest/gtest.h>

#include "cluster/summary/overview_summaries.hpp"
#include "cluster/summary/pod_message.hpp"
#include "cluster/summary/test_support.hpp"

namespace lumavane::cluster::summary {
namespace {

namespace bj = boost::json;

// Each case takes two routes to the rule: the full row built from JSON, and the message reduced by
// podHealthRow. A change to one row builder that the other lacks shows up as a mismatch on one of
// the two expectations.
TEST(PodHealth, FailingPodsOfTheSharedCases) {
  const auto cases = testing::fixture("pod_health_cases.json");
  ASSERT_TRUE(cases.is_array());
  for (const auto& c : cases.as_array()) {
    const std::string label(c.at("label").as_string());
    const bool want = c.at("failing").as_bool();
    const auto& pod = c.at("pod");
    // The label is streamed into the failure text, since a loop over fixtures would not otherwise
    // tell which case broke.
    EXPECT_EQ(isPodFailing(convertPodToSummary(pod)), want) << label;
    EXPECT_EQ(isPodFailing(pod_message_from_json(pod)), want) << label;
  }
}

// The overview counts each pod once, as the Pods screen's pills do.
TEST(PodHealth, TheOverviewCountsEachSharedCaseAsItsClass) {
  const auto cases = testing::fixture("pod_health_cases.json");
  for (const auto& c : cases.as_array()) {
    const std::string label(c.at("label").as_string());
    const std::string want(c.at("class").as_string());
    // A fresh aggregate for each case means each counter can only be compared with 0 or 1. A case
    // whose class is none of the three named below expects 0 in all of them.
    OverviewPodAggregate agg;
    addOverviewPod(agg, c.at("pod"));
    EXPECT_EQ(agg.running, want == "running" ? 1 : 0) << label;
    EXPECT_EQ(agg.pending, want == "pending" ? 1 : 0) << label;
    EXPECT_EQ(agg.unhealthy, want == "failing" ? 1 : 0) << label;
  }
}

// Builds a pod with one container on node n1. Both variants have the phase "Running"; the crashing
// one differs by its waiting reason, which becomes its display status, and by 7 restarts.
bj::value pod(std::string ns, std::string name, bool crashing) {
  auto p = testing::json_of(crashing ? R"({"spec": {"nodeName": "n1", "containers": [{"name": "w"}]},
      "status": {"phase": "Running", "containerStatuses": [{"name": "w", "ready": false, "restartCount": 7,
      "state": {"waiting": {"reason": "CrashLoopBackOff"}}}]}})"
                                     : R"({"spec": {"nodeName": "n1", "containers": [{"name": "w"}]},
      "status": {"phase": "Running", "containerStatuses": [{"name": "w", "ready": true, "state": {"running": {}}}]}})");
  p.as_object()["metadata"] = {{"namespace", ns}, {"name", name}};
  return p;
}

TEST(PodHealth, TheOverviewCountsEveryFailingPodAndNamesTheFirstOnes) {
  OverviewPodAggregate first, second;
  addOverviewPod(first, pod("shop", "web", false));
  addOverviewPod(first, pod("shop", "checkout-worker", true));
  // Fills the second aggregate with as many failing pods as may be listed, so together with the
  // one in the first there is one too many.
  for (std::size_t i = 0; i < kUnhealthyPodsListed; ++i)
    addOverviewPod(second, pod("batch", "w" + std::to_string(i), true));
  mergeOverviewPods(first, second);
  EXPECT_EQ(first.total, 2 + static_cast<int>(kUnhealthyPodsListed));
  // Running by phase, but counted as failing only.
  EXPECT_EQ(first.running, 1);
  // One from the first aggregate and 20 from the second make 21: the count goes on past the 20
  // that are listed.
  EXPECT_EQ(first.unhealthy, 1 + static_cast<int>(kUnhealthyPodsListed));
  ASSERT_EQ(first.unhealthyListed.size(), kUnhealthyPodsListed);
  EXPECT_EQ(first.unhealthyListed.front(),
            (UnhealthyPod{"checkout-worker", "shop", "CrashLoopBackOff", "0/1", 7, "n1"}));
  // The merge keeps the first aggregate's entries in front: checkout-worker takes one place, w0 to
  // w18 take the other 19, and w19 is left out. Hence the index is the limit minus 2.
  EXPECT_EQ(first.unhealthyListed.back().name, "w" + std::to_string(kUnhealthyPodsListed - 2));
}

}  // namespace
}  // namespace lumavane::cluster::summary
