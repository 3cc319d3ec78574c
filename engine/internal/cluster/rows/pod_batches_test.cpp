#include "cluster/rows/pod_batches.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/wire_builder.hpp"
#include "kube/transport/testing/test_certs.hpp"
#include "kube/transport/testing/test_server.hpp"

namespace lumavane::cluster::rows {
namespace {

namespace asio = boost::asio;
namespace build = kube::pb::build;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;
using namespace std::chrono_literals;

const kube::testing::TestPki& pki() {
  static kube::testing::TestPki p;
  return p;
}

// A pod large enough that a few hundred of them fill several batches.
std::string pod_bytes(int i) {
  kube::pb::Pod pod;
  pod.mutable_metadata()->set_name("pod-" + std::to_string(i));
  (*pod.mutable_metadata()->mutable_annotations())["padding"] = std::string(4096, 'x');
  pod.mutable_spec()->set_nodename("node-" + std::to_string(i % 3));
  return pod.SerializeAsString();
}

std::string json_pod(int i) {
  return R"({"metadata":{"name":"pod-)" + std::to_string(i) + R"("},"spec":{"nodeName":"node-)" +
         std::to_string(i % 3) + R"("}})";
}

TestResponse answer(std::string content_type, std::string body) {
  TestResponse r;
  r.headers = {{"Content-Type", std::move(content_type)}};
  r.body = std::move(body);
  return r;
}

struct Fixture {
  explicit Fixture(kube::testing::Handler handler)
      : server({true, pki().server().cert_pem, pki().server().key_pem, ""}, std::move(handler)) {
    kube::TransportConfig c;
    c.host = "127.0.0.1";
    c.port = server.port();
    c.tls.ca_pem = pki().ca_pem();
    c.qps = 0;
    client = *kube::Client::create(io.get_executor(), c);
  }
  // The names of the listed pods, batch after batch.
  Result<std::vector<std::string>> names() {
    std::function<void(const kube::pb::Pod&, std::vector<std::string>&)> add =
        [](const kube::pb::Pod& pod, std::vector<std::string>& out) { out.push_back(pod.metadata().name()); };
    auto listed = asio::co_spawn(io,
                                 async_list_pods_in_batches(*client, CallContext::with_timeout(10s),
                                                            kube::ResourcePath::core("pods"), std::move(add)),
                                 asio::use_future);
    io.run();
    auto batches = listed.get();
    if (!batches) return std::move(batches).error();
    std::vector<std::string> all;
    for (auto& batch : *batches) all.insert(all.end(), batch.begin(), batch.end());
    return all;
  }
  kube::testing::TestServer server;
  asio::io_context io;
  std::shared_ptr<kube::Client> client;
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

TEST(PodBatches, TheFirstUnreadablePodInTheAnswersOrderFailsTheList) {
  // Spec's nodeName (field 10) sent as a varint: a pod the server cannot
  // have meant, in a batch of its own and again in a later one.
  const std::string bad = build::field(1, build::field(1, "bad")) + build::field(2, build::varint_field(10, 7));
  const std::string cut = pod_bytes(0).substr(0, 20);
  std::string items;
  for (int i = 0; i < kPods; ++i) {
    if (i == 150) items += build::field(2, bad);
    if (i == 300) items += build::field(2, cut);
    items += build::field(2, pod_bytes(i));
  }
  Fixture f([&](const RecordedRequest&) {
    return answer(std::string(kube::pb::kProtobufMediaType), build::list("PodList", items));
  });
  auto names = f.names();
  ASSERT_FALSE(names);
  EXPECT_NE(names.error().text().find("lumavane.kube.pb.PodSpec.nodeName (10) has wire type varint"), std::string::npos)
      << names.error().text();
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
