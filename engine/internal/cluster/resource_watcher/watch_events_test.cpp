#include "cluster/resource_watcher/watch_events.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace lumavane::cluster {
namespace {

namespace bj = boost::json;

kube::WatchEvent event(std::string type, const char* object) { return {std::move(type), bj::parse(object)}; }

constexpr const char* pod_web = R"({"kind":"Pod","apiVersion":"v1",
  "metadata":{"name":"web-1","namespace":"shop","creationTimestamp":"2026-01-01T00:00:00Z"},
  "spec":{"nodeName":"n1","containers":[{"name":"app","image":"nginx"}]},
  "status":{"phase":"Running","podIP":"10.0.0.7"}})";
constexpr const char* status_gone = R"({"kind":"Status","apiVersion":"v1","status":"Failure",
  "message":"too old resource version","reason":"Expired","code":410})";

TEST(PodWatchEvents, EachEventTypeHasItsAction) {
  struct Case {
    const char* type;
    const char* object;
    PodEventAction want;
  } cases[] = {
      {"ADDED", pod_web, PodEventAction::notify},
      {"MODIFIED", pod_web, PodEventAction::notify},
      {"DELETED", pod_web, PodEventAction::notify},
      {"ERROR", status_gone, PodEventAction::restart},
      {"BOOKMARK", R"({"kind":"Pod","metadata":{"resourceVersion":"9"}})", PodEventAction::skip},
      {"ADDED", R"({"kind":"Event","metadata":{"name":"e"}})", PodEventAction::skip},
      {"ADDED", R"({"metadata":{"name":"no-kind"}})", PodEventAction::skip},
      {"ADDED", R"("not an object")", PodEventAction::skip},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_pod_event(event(c.type, c.object)), c.want) << c.type << " " << c.object;
  }
}

TEST(PodWatchEvents, NotificationCarriesTypeContextAndTheSummary) {
  const auto now = *kube::parse_rfc3339("2026-01-01T02:00:00Z");
  auto change = pod_change_event(event("DELETED", pod_web), "kind-a", now);
  auto json = bj::value_from(change).as_object();
  EXPECT_EQ(json.at("type"), "DELETED");
  EXPECT_EQ(json.at("context"), "kind-a");
  EXPECT_EQ(json.at("pod").at("name"), "web-1");
  EXPECT_EQ(json.at("pod").at("namespace"), "shop");
  EXPECT_EQ(json.at("pod").at("status"), "Running");
  EXPECT_EQ(json.at("pod").at("age"), "2h");
  EXPECT_EQ(json.at("pod").at("ip"), "10.0.0.7");
}

TEST(PodWatchEvents, EmptyContextIsLeftOutOfTheJson) {
  auto json = bj::value_from(pod_change_event(event("ADDED", pod_web), "", {})).as_object();
  EXPECT_FALSE(json.contains("context"));
  EXPECT_EQ(json.at("type"), "ADDED");
}

constexpr const char* warning = R"({"kind":"Event","apiVersion":"v1",
  "metadata":{"name":"web-1.1","namespace":"shop"},
  "type":"Warning","reason":"BackOff","message":"Back-off restarting failed container","count":3,
  "lastTimestamp":"2026-01-01T00:05:00Z","source":{"component":"kubelet"},
  "involvedObject":{"kind":"Pod","name":"web-1","namespace":"shop"}})";

TEST(EventWatchEvents, OnlyWarningEventsBecomeItems) {
  struct Case {
    const char* type;
    const char* object;
  } skipped[] = {
      {"ADDED", R"({"kind":"Event","type":"Normal","reason":"Scheduled"})"},
      {"ADDED", R"({"kind":"Event","type":"warning","reason":"lower case"})"},
      {"ADDED", R"({"kind":"Event","reason":"no type"})"},
      {"ADDED", R"({"kind":"Pod","type":"Warning"})"},
      {"ERROR", status_gone},
  };
  for (const auto& c : skipped) {
    EXPECT_FALSE(warning_event_item(event(c.type, c.object), "ctx")) << c.object;
  }
}

TEST(EventWatchEvents, WarningItemHasEveryMemberAndTheContext) {
  for (const char* type : {"ADDED", "MODIFIED"}) {
    auto item = warning_event_item(event(type, warning), "kind-a");
    ASSERT_TRUE(item) << type;
    EXPECT_EQ(item->context, "kind-a");
    EXPECT_EQ(item->type, "Warning");
    EXPECT_EQ(item->reason, "BackOff");
    EXPECT_EQ(item->message, "Back-off restarting failed container");
    EXPECT_EQ(item->count, 3);
    EXPECT_EQ(item->lastTimestamp, kube::format_rfc3339_local(*kube::parse_rfc3339("2026-01-01T00:05:00Z")));
    EXPECT_EQ(item->source, "kubelet");
    EXPECT_EQ(item->involvedObjectKind, "Pod");
    EXPECT_EQ(item->involvedObjectName, "web-1");
    EXPECT_EQ(item->involvedObjectNamespace, "shop");
  }
}

}  // namespace
}  // namespace lumavane::cluster
