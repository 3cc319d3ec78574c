#include "cluster/rows/pod_batches.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/rows/testing/list_server.hpp"
#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/wire_builder.hpp"

namespace lumavane::cluster::rows {
namespace {

namespace asio = boost::asio;
namespace build = kube::pb::build;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;
using testing::answer;
using testing::asks_json;
using namespace std::chrono_literals;

// A pod large enough that a few hundred of them fill several batches.
std::string named_pod_bytes(const std::string& name, int i) {
  kube::pb::Pod pod;
  pod.mutable_metadata()->set_name(name);
  (*pod.mutable_metadata()->mutable_annotations())["padding"] = std::string(4096, 'x');
  pod.mutable_spec()->set_nodename("node-" + std::to_string(i % 3));
  return pod.SerializeAsString();
}
std::string pod_bytes(int i) { return named_pod_bytes("pod-" + std::to_string(i), i); }

std::string json_pod(int i) {
  return R"({"metadata":{"name":"pod-)" + std::to_string(i) + R"("},"spec":{"nodeName":"node-)" +
         std::to_string(i % 3) + R"("}})";
}

struct Fixture : testing::ListServer {
  using ListServer::ListServer;
  // The names of the listed pods, batch after batch.
  Result<std::vector<std::string>> names() {
    std::function<void(const kube::pb::Pod&, std::vector<std::string>&)> add =
        [](const kube::pb::Pod& pod, std::vector<std::string>& out) { out.push_back(pod.metadata().name()); };
    auto batches = run(async_list_pods_in_batches(*client, CallContext::with_timeout(10s),
                                                  kube::ResourcePath::core("pods"), std::move(add)));
    if (!batches) return std::move(batches).error();
    std::vector<std::string> all;
    for (auto& batch : *batches) all.insert(all.end(), batch.begin(), batch.end());
    return all;
  }
};

std::vector<std::string> expected_names(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("pod-" + std::to_string(i));
  return out;
}

constexpr int kPods = 400;

TEST(PodBatches, EveryPodComesBackInTheAnswersOrderInEitherEncoding) {
  std::string items;
  for (int i = 0; i < kPods; ++i) items += build::field(2, pod_bytes(i));
  ASSERT_GT(items.size(), 3 * kBatchBytes) << "the answer spans several batches";
  const std::string protobuf = build::list("PodList", items);
  std::string json = R"({"kind":"PodList","metadata":{"resourceVersion":"100"},"items":[)";
  for (int i = 0; i < kPods; ++i) json += (i ? "," : "") + json_pod(i);
  json += "]}";

  struct Case {
    const char* name;
    std::string content_type, body;
  };
  for (const Case& c : {Case{"protobuf", std::string(kube::pb::kProtobufMediaType), protobuf},
                        Case{"JSON", "application/json", json}}) {
    SCOPED_TRACE(c.name);
    Fixture f([&](const RecordedRequest& r) {
      EXPECT_EQ(r.header("accept"), kube::pb::kProtobufOrJsonAccept);
      return answer(c.content_type, c.body);
    });
    auto names = f.names();
    ASSERT_TRUE(names) << names.error().text();
    EXPECT_EQ(*names, expected_names(kPods));
  }
}

// Spec's nodeName (field 10) sent as a varint: a pod the server cannot have
// meant. And a pod cut short inside its metadata, which then names nothing.
const std::string kBadPod = build::field(1, build::field(1, "bad")) + build::field(2, build::varint_field(10, 7));
const std::string kCutPod = named_pod_bytes("cut", 0).substr(0, 20);

// The pods of the list with the two above before pods 150 and 300, in
// either encoding.
std::string protobuf_pods_with_bad_ones() {
  std::string items;
  for (int i = 0; i < kPods; ++i) {
    if (i == 150) items += build::field(2, kBadPod);
    if (i == 300) items += build::field(2, kCutPod);
    items += build::field(2, pod_bytes(i));
  }
  return build::list("PodList", items);
}
// The first `count` of them.
std::string json_pods_with(const std::string& at_150, const std::string& at_300, int count = kPods) {
  std::string json = R"({"kind":"PodList","metadata":{"resourceVersion":"100"},"items":[)";
  for (int i = 0; i < count; ++i) {
    if (i == 150) json += "," + at_150;
    if (i == 300) json += "," + at_300;
    json += (i ? "," : "") + json_pod(i);
  }
  return json + "]}";
}
std::string json_named(const std::string& name) { return R"({"metadata":{"name":")" + name + R"("}})"; }

TEST(PodBatches, UnreadablePodsAreReadAgainAsJsonAndKeepTheirPlace) {
  const auto json = json_pods_with(json_named("bad"), json_named("cut"));
  Fixture f([&](const RecordedRequest& r) {
    if (asks_json(r)) return answer("application/json", json);
    return answer(std::string(kube::pb::kProtobufMediaType), protobuf_pods_with_bad_ones());
  });
  auto names = f.names();
  ASSERT_TRUE(names) << names.error().text();
  auto expected = expected_names(kPods);
  expected.insert(expected.begin() + 300, "cut");
  expected.insert(expected.begin() + 150, "bad");
  EXPECT_EQ(*names, expected);
  // Once, for the one page both were in, at the version the list was read at.
  const auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(asks_json(requests[1]));
  EXPECT_EQ(requests[1].target, "/api/v1/pods?limit=25000&resourceVersion=100&resourceVersionMatch=Exact");
}

TEST(PodBatches, APodThatCannotBeReadAgainFailsTheListNamingIt) {
  const std::string unreadable =
      "cannot be read: invalid protobuf object: field lumavane.kube.pb.PodSpec.nodeName (10) has wire type varint; "
      "read again as JSON: ";
  struct Case {
    const char* name;
    unsigned status;
    std::string json;
    std::string error;
  } cases[] = {
      {"the version is gone", 410,
       R"({"kind":"Status","code":410,"reason":"Expired","message":"The resourceVersion for the provided list is too old."})",
       "pods \"bad\" " + unreadable + "The resourceVersion for the provided list is too old."},
      {"another pod in its place", 200, json_pods_with(json_named("other"), json_named("cut")),
       "pods \"bad\" " + unreadable + "the page no longer holds it"},
      {"the page ends before the unnamed one", 200, json_pods_with(json_named("bad"), "", 200),
       "item 302 of the pods list cannot be read: invalid protobuf object: not a readable Pod; " +
           std::string("read again as JSON: the page no longer holds it")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f([&](const RecordedRequest& r) {
      if (!asks_json(r)) return answer(std::string(kube::pb::kProtobufMediaType), protobuf_pods_with_bad_ones());
      TestResponse t = answer("application/json", c.json);
      t.status = c.status;
      return t;
    });
    auto names = f.names();
    ASSERT_FALSE(names);
    EXPECT_EQ(names.error().text().substr(0, c.error.size()), c.error) << names.error().text();
  }
}

TEST(PodBatches, AFailedListIsTheErrorWhateverItsPodsWere) {
  Fixture f([](const RecordedRequest&) {
    TestResponse r = answer("application/json", R"({"kind":"Status","code":403,"reason":"Forbidden",
                                                  "message":"pods is forbidden"})");
    r.status = 403;
    return r;
  });
  auto names = f.names();
  ASSERT_FALSE(names);
  EXPECT_EQ(names.error().text(), "pods is forbidden");
}

}  // namespace
}  // namespace lumavane::cluster::rows
