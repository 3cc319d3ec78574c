#include "cluster/resource_watcher/watch_events.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "cluster/summary/pod_message.hpp"
#include "kube/protobuf/watch_frames.hpp"
#include "kube/protobuf/wire_builder.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/watch_stream.hpp"

namespace lumavane::cluster {
namespace {

namespace bj = boost::json;

// An event as a JSON watch line carries it.
kube::WatchEvent event(const std::string& type, const char* object) {
  return *kube::decode_watch_event(R"({"type":")" + type + R"(","object":)" + object + "}");
}

// The same pod as a protobuf watch frame carries it.
kube::WatchEvent protobuf_event(const std::string& type, const kube::pb::Pod& pod) {
  const auto frame = kube::pb::build::frame(type, "Pod", pod.SerializeAsString());
  return *kube::watch_event_from_frame(*kube::pb::decode_watch_frame(std::string_view(frame).substr(4)));
}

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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_pod_event(event(c.type, c.object)), c.want) << c.type << " " << c.object;
  }
}

TEST(PodWatchEvents, NotificationCarriesTypeContextAndTheSummary) {
  const auto now = *kube::parse_rfc3339("2026-01-01T02:00:00Z");
  auto change = pod_change_event(event("DELETED", pod_web), "kind-a", now);
  ASSERT_TRUE(change);
  auto json = bj::value_from(*change).as_object();
  EXPECT_EQ(json.at("type"), "DELETED");
  EXPECT_EQ(json.at("context"), "kind-a");
  EXPECT_EQ(json.at("pod").at("name"), "web-1");
  EXPECT_EQ(json.at("pod").at("namespace"), "shop");
  EXPECT_EQ(json.at("pod").at("status"), "Running");
  EXPECT_EQ(json.at("pod").at("age"), "2h");
  EXPECT_EQ(json.at("pod").at("ip"), "10.0.0.7");
}

TEST(PodWatchEvents, EmptyContextIsLeftOutOfTheJson) {
  auto json = bj::value_from(*pod_change_event(event("ADDED", pod_web), "", {})).as_object();
  EXPECT_FALSE(json.contains("context"));
  EXPECT_EQ(json.at("type"), "ADDED");
}

TEST(PodWatchEvents, ProtobufPodGivesTheSameNotificationAsJson) {
  const auto now = *kube::parse_rfc3339("2026-01-01T02:00:00Z");
  const auto pod = summary::pod_message_from_json(bj::parse(pod_web));
  auto frame = protobuf_event("MODIFIED", pod);
  EXPECT_EQ(classify_pod_event(frame), PodEventAction::notify);
  auto from_protobuf = pod_change_event(frame, "kind-a", now);
  auto from_json = pod_change_event(event("MODIFIED", pod_web), "kind-a", now);
  ASSERT_TRUE(from_protobuf && from_json);
  EXPECT_EQ(bj::value_from(*from_protobuf), bj::value_from(*from_json));
}

TEST(PodWatchEvents, UnreadableProtobufPodSendsNothing) {
  auto frame = protobuf_event("ADDED", {});
  frame.protobuf = std::string("\x0a\x05") + "ab";  // metadata cut short
  EXPECT_FALSE(pod_change_event(frame, "kind-a", {}));
}

TEST(PodWatchEvents, ProtobufErrorEventRestartsWithTheServersStatus) {
  const auto status = kube::pb::build::field(3, "too old resource version") + kube::pb::build::varint_field(6, 410);
  auto frame = kube::pb::build::frame("ERROR", "Status", status);
  auto event = kube::watch_event_from_frame(*kube::pb::decode_watch_frame(std::string_view(frame).substr(4)));
  ASSERT_TRUE(event);
  EXPECT_EQ(classify_pod_event(*event), PodEventAction::restart);
  const auto error = kube::watch_event_error(*event);
  const auto* api = kube::api_status_of(error);
  ASSERT_TRUE(api);
  EXPECT_EQ(api->code, 410);
  EXPECT_EQ(api->message, "too old resource version");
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
