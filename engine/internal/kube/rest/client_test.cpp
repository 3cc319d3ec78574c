#include "kube/rest/client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/serialize.hpp>

#include "json/decode.hpp"
#include "json/write.hpp"
#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/wire_builder.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/discovery.hpp"
#include "kube/rest/kube_errc.hpp"
#include "kube/transport/testing/test_certs.hpp"
#include "kube/transport/testing/test_server.hpp"

namespace lumavane::kube {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using testing::RecordedRequest;
using testing::TestResponse;
using testing::TestServer;

const testing::TestPki& pki() {
  static testing::TestPki p;
  return p;
}

TestResponse json_answer(std::string body, unsigned status = 200) {
  TestResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

struct Fixture {
  explicit Fixture(testing::Handler handler)
      : server({true, pki().server().cert_pem, pki().server().key_pem, ""}, std::move(handler)) {
    TransportConfig c;
    c.host = "127.0.0.1";
    c.port = server.port();
    c.tls.ca_pem = pki().ca_pem();
    c.qps = 0;
    client = *Client::create(io.get_executor(), c);
  }
  template <class T>
  T run(asio::awaitable<T> op) {
    io.restart();
    auto f = asio::co_spawn(io, std::move(op), asio::use_future);
    io.run();
    return f.get();
  }
  TestServer server;
  asio::io_context io;
  std::shared_ptr<Client> client;
};

TEST(ClientTest, VerbsSendTheirMethodPathQueryAndBody) {
  Fixture f([](const RecordedRequest&) { return json_answer(R"({"kind":"Pod"})"); });
  auto ctx = CallContext::background();
  auto pods = ResourcePath::core("pods").in("default");
  bj::value pod = {{"kind", "Pod"}, {"metadata", {{"name", "p"}}}};
  struct Case {
    const char* label;
    std::function<asio::awaitable<Result<bj::value>>()> call;
    const char* method;
    const char* target;
    const char* accept;
    const char* body;
  } cases[] = {
      {"get", [&] { return f.client->async_get(ctx, pods.named("p")); }, "GET", "/api/v1/namespaces/default/pods/p",
       "application/json", ""},
      {"list page",
       [&] {
         return f.client->async_list(ctx, pods, ListOptions{"app=web", "", 200, "tok", "", {}});
       },
       "GET", "/api/v1/namespaces/default/pods?labelSelector=app%3Dweb&limit=200&continue=tok", "application/json", ""},
      {"table form", [&] { return f.client->async_list_table(ctx, ResourcePath::core("secrets").in("default")); },
       "GET", "/api/v1/namespaces/default/secrets", "application/json;as=Table;v=v1;g=meta.k8s.io, application/json",
       ""},
      {"create, dry run with field manager",
       [&] {
         return f.client->async_create(ctx, pods, pod, WriteOptions{true, "lumavane"});
       },
       "POST", "/api/v1/namespaces/default/pods?dryRun=All&fieldManager=lumavane", "application/json",
       R"({"kind":"Pod","metadata":{"name":"p"}})"},
      {"update",
       [&] {
         return f.client->async_update(ctx, ResourcePath::of("apps", "v1", "deployments").in("a").named("d"), pod);
       },
       "PUT", "/apis/apps/v1/namespaces/a/deployments/d", "application/json",
       R"({"kind":"Pod","metadata":{"name":"p"}})"},
      {"delete with options",
       [&] {
         return f.client->async_delete(ctx, pods.named("p"), DeleteOptions{false, 0, "Background"});
       },
       "DELETE", "/api/v1/namespaces/default/pods/p", "application/json",
       R"({"kind":"DeleteOptions","apiVersion":"v1","gracePeriodSeconds":0,"propagationPolicy":"Background"})"},
      {"delete without options", [&] { return f.client->async_delete(ctx, pods.named("p")); }, "DELETE",
       "/api/v1/namespaces/default/pods/p", "application/json", ""},
  };
  for (const auto& c : cases) {
    auto got = f.run(c.call());
    ASSERT_TRUE(got.ok()) << c.label << ": " << got.error().text();
    EXPECT_EQ(got->at("kind").as_string(), "Pod") << c.label;
    auto r = f.server.requests().back();
    EXPECT_EQ(r.method, c.method) << c.label;
    EXPECT_EQ(r.target, c.target) << c.label;
    EXPECT_EQ(r.header("accept"), c.accept) << c.label;
    EXPECT_EQ(r.body, c.body) << c.label;
    EXPECT_EQ(r.header("content-type"), *c.body ? "application/json" : "") << c.label;
  }
}

TEST(ClientTest, PatchesSayHowTheirBodyIsRead) {
  Fixture f([](const RecordedRequest&) { return json_answer(R"({"kind":"Pod"})"); });
  auto ctx = CallContext::background();
  const auto pod = ResourcePath::core("pods").in("default").named("p");
  struct Case {
    PatchType type;
    WriteOptions options;
    const char* target;
    const char* content_type;
  } cases[] = {
      {PatchType::strategic_merge,
       {true, "kubectl-client-side-apply"},
       "/api/v1/namespaces/default/pods/p?dryRun=All&fieldManager=kubectl-client-side-apply",
       "application/strategic-merge-patch+json"},
      {PatchType::json_merge, {}, "/api/v1/namespaces/default/pods/p", "application/merge-patch+json"},
      {PatchType::apply,
       {true, "kubectl"},
       "/api/v1/namespaces/default/pods/p?dryRun=All&fieldManager=kubectl",
       "application/apply-patch+yaml"},
  };
  for (const auto& c : cases) {
    std::string body = R"({"metadata":{"labels":{"a":"b"}}})";
    auto got = f.run(f.client->async_patch(ctx, pod, c.type, body, c.options));
    ASSERT_TRUE(got.ok()) << c.content_type << ": " << got.error().text();
    auto r = f.server.requests().back();
    EXPECT_EQ(r.method, "PATCH");
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.header("content-type"), c.content_type);
    EXPECT_EQ(r.header("accept"), "application/json");
    EXPECT_EQ(r.body, body);
  }
  std::string body = "{}";
  auto unnamed = f.run(f.client->async_patch(ctx, ResourcePath::core("pods").in("default"), PatchType::json_merge, body,
                                             WriteOptions{}));
  ASSERT_FALSE(unnamed.ok());
  EXPECT_EQ(unnamed.error().text(), "patch needs an object name");
}

TEST(ClientTest, BadNamesNeverReachTheServer) {
  Fixture f([](const RecordedRequest&) { return json_answer("{}"); });
  auto ctx = CallContext::background();
  auto a = f.run(f.client->async_get(ctx, ResourcePath::core("secrets").in("default").named("../../nodes/x")));
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(a.error().is(KubeErrc::invalid_path_segment));
  auto b = f.run(f.client->async_get(ctx, ResourcePath::core("pods").in("default")));
  ASSERT_FALSE(b.ok());
  EXPECT_TRUE(b.error().is(KubeErrc::invalid_request));
  auto c = f.run(f.client->async_get_raw(ctx, "/api/../secrets"));
  ASSERT_FALSE(c.ok());
  EXPECT_TRUE(f.server.requests().empty());
}

TEST(ClientTest, FailureAnswersBecomeApiErrors) {
  Fixture f([](const RecordedRequest& r) {
    if (r.target.find("/missing") != std::string::npos) {
      return json_answer(
          R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"pods \"missing\" not found","reason":"NotFound","code":404})",
          404);
    }
    return json_answer("{not json");
  });
  auto ctx = CallContext::background();
  auto missing = f.run(f.client->async_get(ctx, ResourcePath::core("pods").in("a").named("missing")));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(is_not_found(missing.error()));
  EXPECT_EQ(missing.error().text(), "pods \"missing\" not found");

  auto garbled = f.run(f.client->async_get(ctx, ResourcePath::core("pods").in("a").named("x")));
  ASSERT_FALSE(garbled.ok());
  EXPECT_TRUE(garbled.error().is(KubeErrc::invalid_response)) << garbled.error().text();

  // The connection that carried the 404 is still good for the next request.
  EXPECT_EQ(f.server.connections(), 1);
}

TEST(ClientTest, RawGetKeepsTheAnswerWhateverItsStatus) {
  Fixture f([](const RecordedRequest&) {
    return json_answer(
        R"({"kind":"Status","message":"the server could not find the requested resource","reason":"NotFound","code":404})",
        404);
  });
  auto raw = f.run(f.client->async_get_raw(CallContext::background(), "/apis/metrics.k8s.io/v1beta1/nodes"));
  ASSERT_TRUE(raw.ok()) << raw.error().text();
  EXPECT_EQ(raw->status, 404u);
  EXPECT_EQ(raw->content_type, "application/json");
  EXPECT_NE(raw->body.find("NotFound"), std::string::npos);
  auto st = raw->check();
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(is_not_found(st.error()));
  EXPECT_EQ(f.server.requests().at(0).target, "/apis/metrics.k8s.io/v1beta1/nodes");
}

TEST(ClientTest, LargeListsParseAcrossChunks) {
  bj::array items;
  for (int i = 0; i < 3000; ++i) {
    items.push_back(bj::object{{"metadata", {{"name", "pod-" + std::to_string(i)}, {"namespace", "bench"}}},
                               {"status", {{"phase", "Running"}, {"podIP", "10.0.0.1"}}}});
  }
  bj::value list = {{"kind", "PodList"}, {"metadata", {{"resourceVersion", "7"}}}, {"items", items}};
  std::string text = json::write(list);
  Fixture f([text](const RecordedRequest&) {
    TestResponse r;
    for (std::size_t i = 0; i < text.size(); i += 777) r.chunks.push_back(text.substr(i, 777));
    return r;
  });
  auto got = f.run(f.client->async_list(CallContext::background(), ResourcePath::core("pods")));
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, list);
}

TEST(ClientTest, WatchReadsEventsUntilTheServerEnds) {
  std::string events =
      R"({"type":"ADDED","object":{"kind":"Pod","metadata":{"name":"a","resourceVersion":"1"}}})"
      "\n"
      R"({"type":"MODIFIED","object":{"kind":"Pod","metadata":{"name":"a","resourceVersion":"2"}}})"
      "\n\n"
      R"({"type":"DELETED","object":{"kind":"Pod","metadata":{"name":"a","resourceVersion":"3"}}})"
      "\n"
      R"({"type":"ERROR","object":{"kind":"Status","message":"too old resource version","reason":"Expired","code":410}})"
      "\n";
  Fixture f([events](const RecordedRequest& r) {
    TestResponse resp;
    // Pieces break events in the middle, as a network does.
    for (std::size_t i = 0; i < events.size(); i += 37) resp.chunks.push_back(events.substr(i, 37));
    if (r.target.find("truncated") != std::string::npos) resp.chunks.push_back("{\"type\":\"ADD");
    return resp;
  });
  auto run_watch = [&](ListOptions opts) {
    return f.run([&, opts]() -> asio::awaitable<Result<std::vector<std::string>>> {
      auto w = co_await f.client->async_watch(CallContext::background(), ResourcePath::core("pods"), opts);
      if (!w) co_return std::move(w).error();
      std::vector<std::string> seen;
      for (;;) {
        auto e = co_await w->async_next();
        if (!e) co_return std::move(e).error();
        if (!*e) break;
        seen.push_back((*e)->type);
        if ((*e)->type == "ERROR") {
          EXPECT_EQ(api_status_of(watch_event_error(**e))->code, 410);
        }
      }
      co_return seen;
    }());
  };
  auto seen = run_watch({});
  ASSERT_TRUE(seen.ok()) << seen.error().text();
  EXPECT_EQ(*seen, (std::vector<std::string>{"ADDED", "MODIFIED", "DELETED", "ERROR"}));
  EXPECT_EQ(f.server.requests().at(0).target, "/api/v1/pods?watch=true");

  ListOptions truncated;
  truncated.label_selector = "truncated";
  truncated.timeout_seconds = 5;
  auto cut = run_watch(truncated);
  ASSERT_FALSE(cut.ok());
  EXPECT_TRUE(cut.error().is(KubeErrc::invalid_response)) << cut.error().text();
  EXPECT_EQ(f.server.requests().at(1).target, "/api/v1/pods?watch=true&labelSelector=truncated&timeoutSeconds=5");
}

TEST(ClientTest, WatchEndsWhenItsContextIsCancelled) {
  std::promise<void> never;
  std::shared_future<void> gate = never.get_future().share();
  Fixture f([gate](const RecordedRequest&) {
    TestResponse r;
    r.chunks = {R"({"type":"ADDED","object":{"kind":"Pod"}})"
                "\n",
                "held back"};
    r.before_last_chunk = gate;
    return r;
  });
  auto ctx = CallContext::background();
  auto outcome = f.run([&]() -> asio::awaitable<Result<int>> {
    auto w = co_await f.client->async_watch(ctx, ResourcePath::core("pods"));
    if (!w) co_return std::move(w).error();
    auto first = co_await w->async_next();
    if (!first) co_return std::move(first).error();
    ctx.cancel();
    auto second = co_await w->async_next();
    if (second) co_return Error("the watch went on after cancellation");
    co_return second.error().is(CallErrc::cancelled) ? 1 : 0;
  }());
  ASSERT_TRUE(outcome.ok()) << outcome.error().text();
  EXPECT_EQ(*outcome, 1);
  never.set_value();
}

TEST(ClientTest, DiscoveryFallsBackToGroupVersionsOnOlderServers) {
  Fixture f([](const RecordedRequest& r) {
    if (r.target == "/api") return json_answer(R"({"kind":"APIVersions","versions":["v1"]})");
    if (r.target == "/apis") {
      return json_answer(
          R"({"kind":"APIGroupList","groups":[{"name":"apps","versions":[{"groupVersion":"apps/v1","version":"v1"}],"preferredVersion":{"groupVersion":"apps/v1","version":"v1"}},{"name":"broken.example.com","versions":[{"groupVersion":"broken.example.com/v1","version":"v1"}],"preferredVersion":{"groupVersion":"broken.example.com/v1","version":"v1"}}]})");
    }
    if (r.target == "/api/v1") {
      return json_answer(
          R"({"kind":"APIResourceList","groupVersion":"v1","resources":[{"name":"pods","namespaced":true,"kind":"Pod","verbs":["get"]}]})");
    }
    if (r.target == "/apis/apps/v1") {
      return json_answer(
          R"({"kind":"APIResourceList","groupVersion":"apps/v1","resources":[{"name":"deployments","namespaced":true,"kind":"Deployment","verbs":["get"]}]})");
    }
    return json_answer(R"({"kind":"Status","reason":"ServiceUnavailable","code":503})", 503);
  });
  auto d = f.run(async_discover_all(CallContext::background(), *f.client));
  ASSERT_TRUE(d.ok()) << d.error().text();
  ASSERT_EQ(d->group_versions.size(), 2u);
  EXPECT_EQ(d->group_versions[1].resources[0].kind, "Deployment");
  EXPECT_EQ(d->failed, (std::vector<std::string>{"broken.example.com/v1"}));
  auto accept = f.server.requests().at(0).header("accept");
  EXPECT_EQ(accept.rfind("application/json;g=apidiscovery.k8s.io;v=v2;as=APIGroupDiscoveryList", 0), 0u);
}

}  // namespace
}  // namespace lumavane::kube

namespace lumavane::kube {
namespace {

TestResponse protobuf_watch_answer(std::string body) {
  TestResponse r;
  r.headers = {{"Content-Type", "application/vnd.kubernetes.protobuf;stream=watch"}};
  r.body = std::move(body);
  return r;
}

// Every event of a watch until its end, or the first failure.
asio::awaitable<Result<std::vector<WatchEvent>>> read_all_events(Client& client, ResourcePath path) {
  ListOptions none;
  auto stream = co_await client.async_watch_built_in(CallContext::background(), std::move(path), std::move(none));
  if (!stream) co_return std::move(stream).error();
  std::vector<WatchEvent> events;
  for (;;) {
    auto next = co_await stream->async_next();
    if (!next) co_return std::move(next).error();
    if (!*next) co_return events;
    events.push_back(std::move(**next));
  }
}

TEST(ClientProtobufTest, BuiltInWatchAsksForProtobufAndReadsItsFrames) {
  Fixture f([](const RecordedRequest&) {
    return protobuf_watch_answer(pb::build::frame("ADDED", "Pod", "pod-one") +
                                 pb::build::frame("DELETED", "Pod", "pod-two"));
  });
  auto events = f.run(read_all_events(*f.client, ResourcePath::core("pods")));
  ASSERT_TRUE(events) << events.error().text();
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ((*events)[0].type, "ADDED");
  EXPECT_EQ((*events)[0].kind, "Pod");
  EXPECT_EQ((*events)[0].protobuf, "pod-one");
  EXPECT_TRUE((*events)[0].object.is_null());
  EXPECT_EQ((*events)[1].protobuf, "pod-two");
  ASSERT_EQ(f.server.requests().size(), 1u);
  EXPECT_EQ(f.server.requests()[0].header("accept"), pb::kProtobufOrJsonAccept);
}

TEST(ClientProtobufTest, JsonAnswerToTheProtobufAskIsReadAsJson) {
  Fixture f([](const RecordedRequest&) {
    return json_answer(R"({"type":"ADDED","object":{"kind":"Widget","metadata":{"name":"w"}}})"
                       "\n");
  });
  auto events = f.run(read_all_events(*f.client, ResourcePath::of("example.com", "v1", "widgets")));
  ASSERT_TRUE(events) << events.error().text();
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0].kind, "Widget");
  EXPECT_EQ((*events)[0].object.at("metadata").at("name"), "w");
}

TEST(ClientProtobufTest, ServerRefusingProtobufIsAskedAgainForJson) {
  Fixture f([](const RecordedRequest& r) {
    if (r.header("accept").find("protobuf") != std::string::npos) {
      return json_answer(R"({"kind":"Status","status":"Failure","reason":"NotAcceptable","code":406})", 406);
    }
    return json_answer(R"({"type":"ADDED","object":{"kind":"Pod","metadata":{"name":"p"}}})"
                       "\n");
  });
  auto events = f.run(read_all_events(*f.client, ResourcePath::core("pods")));
  ASSERT_TRUE(events) << events.error().text();
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0].object.at("metadata").at("name"), "p");
  ASSERT_EQ(f.server.requests().size(), 2u);
  EXPECT_EQ(f.server.requests()[1].header("accept"), "application/json");
}

TEST(ClientProtobufTest, BrokenFramesEndTheWatchWithAnError) {
  const auto whole = pb::build::frame("ADDED", "Pod", "pod-one");
  struct Case {
    const char* name;
    std::string body;
    const char* error;
  } cases[] = {
      {"truncated frame", whole.substr(0, whole.size() - 3), "watch ended inside an event"},
      {"object without envelope",
       std::string("\x00\x00\x00\x09", 4) + pb::build::field(1, "ADDED") + pb::build::field(2, ""), "no object"},
      {"unknown event type", pb::build::frame("RENAMED", "Pod", "x"), "unknown type"},
  };
  for (const auto& c : cases) {
    Fixture f([&](const RecordedRequest&) { return protobuf_watch_answer(c.body); });
    auto events = f.run(read_all_events(*f.client, ResourcePath::core("pods")));
    ASSERT_FALSE(events) << c.name;
    EXPECT_NE(events.error().text().find(c.error), std::string::npos) << c.name << ": " << events.error().text();
    EXPECT_EQ(events.error().code(), make_error_code(KubeErrc::invalid_response)) << c.name;
  }
}

}  // namespace
}  // namespace lumavane::kube
