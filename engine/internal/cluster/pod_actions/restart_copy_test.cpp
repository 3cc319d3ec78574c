/*
 * Checks restart_copy on one full pod whose input mixes fields to keep with fields to drop, and
 * compares the whole result with a second parsed document, so a field wrongly kept fails the test
 * just as a lost one does.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "cluster/pod_actions/restart_copy.hpp"
#include "json/decode.hpp"

namespace lumavane::pod_actions {
namespace {

TEST(RestartCopy, KeepsWhatACreateAcceptsAndNothingElse) {
  auto pod = json::parse(R"({
    "apiVersion":"v1","kind":"Pod",
    "metadata":{"name":"web","namespace":"shop","uid":"u-1","resourceVersion":"42","generateName":"we",
                "finalizers":["x"],"creationTimestamp":"2026-01-01T00:00:00Z","labels":{"app":"web"},
                "annotations":{"note":"keep"},"managedFields":[{}]},
    "spec":{"nodeName":"node-1","containers":[{"name":"app","image":"img"}],
            "ephemeralContainers":[{"name":"debug-app-1","image":"busybox"}],"restartPolicy":"Always"},
    "status":{"phase":"Running"}})");
  ASSERT_TRUE(pod.ok());
  auto expected = json::parse(R"({
    "apiVersion":"v1","kind":"Pod",
    "metadata":{"name":"web","namespace":"shop","labels":{"app":"web"},"annotations":{"note":"keep"}},
    "spec":{"containers":[{"name":"app","image":"img"}],"restartPolicy":"Always"}})");
  ASSERT_TRUE(expected.ok());
  // Boost.JSON compares objects without regard to key order, so the order in which the copy
  // inserts its keys does not matter.
  EXPECT_EQ(boost::json::value(restart_copy(*pod)), *expected);
}

}  // namespace
}  // namespace lumavane::pod_actions
