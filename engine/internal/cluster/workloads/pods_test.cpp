#include "cluster/workloads/pods.hpp"

#include <gtest/gtest.h>

#include "cluster/workloads/jobs.hpp"
#include "cluster/workloads/test_support.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::workloads {
namespace {

using testing::json_of;

TEST(PodLogs, ContainersAreAppThenInitInSpecOrder) {
  const struct {
    const char* pod;
    std::vector<std::string> names;
  } cases[] = {
      {R"({"spec":{"initContainers":[{"name":"i"}],"containers":[{"name":"a"},{"name":"b"}]}})", {"a", "b", "i"}},
      {R"({"spec":{"initContainers":[{"name":"i1"},{"name":"i2"}]}})", {"i1", "i2"}},
      {R"({"spec":{}})", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(podContainerNames(json_of(c.pod)), c.names) << c.pod;
}

TEST(PodEvents, SelectorEscapesTheName) {
  EXPECT_EQ(podEventsSelector("web-0"), "involvedObject.name=web-0,involvedObject.kind=Pod");
  EXPECT_EQ(podEventsSelector("a,involvedObject.kind=Node"),
            R"(involvedObject.name=a\,involvedObject.kind\=Node,involvedObject.kind=Pod)");
}

TEST(WireForms, PodRowsTextMakesTheWholeList) {
  struct Case {
    ListPodsResult rows;
    const char* text;
  } cases[] = {
      {{}, R"({"items":null,"totalCount":0})"},
      {{{R"({"name":"a"})"}, 1}, R"({"items":[{"name":"a"}],"totalCount":1})"},
      {{{R"({"name":"a"},{"name":"b"})", R"(,{"name":"c"})"}, 3},
       R"({"items":[{"name":"a"},{"name":"b"},{"name":"c"}],"totalCount":3})"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(json::write(json::to_value(c.rows)), c.text);
    std::string joined;
    for (auto& piece : std::move(c.rows).take_text()) joined += piece;
    EXPECT_EQ(joined, c.text);
  }
}

TEST(WireForms, NullVersusEmptyLists) {
  EXPECT_EQ(json::write(json::to_value(ListPodsResult{})), R"({"items":null,"totalCount":0})");
  EXPECT_EQ(json::write(json::to_value(ListJobsResult{})), R"({"items":[],"totalCount":0})");
  EXPECT_EQ(json::write(json::to_value(PodEventsResult{})), R"({"events":null})");
  EXPECT_EQ(json::write(json::to_value(PodLogsResult{"", "a", {"a"}})),
            R"({"logs":"","container":"a","containers":["a"]})");
}

}  // namespace
}  // namespace lumavane::cluster::workloads
