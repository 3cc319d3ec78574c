// The GitOps live reader against an in-process API server: which requests a
// scan's reads and dry runs become, what each answer turns into, and reads
// after the call has ended.

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "adapters/outbound/kubernetes/gitops_adapter.hpp"
#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "json/same.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/transport/testing/test_server.hpp"
#include "kube/util/yaml_view.hpp"

namespace lumavane::kubernetes {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using application::gitops::LiveRead;
using domain::gitops::Ref;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;

TestResponse json(unsigned status, std::string body) {
  return TestResponse{status, {{"Content-Type", "application/json"}}, std::move(body)};
}

TestResponse failure(unsigned code, const std::string& reason, const std::string& message) {
  return json(code, R"({"kind":"Status","apiVersion":"v1","status":"Failure","reason":")" + reason + R"(","code":)" +
                        std::to_string(code) + R"(,"message":")" + message + R"(","details":{}})");
}

std::string discovery(const std::string& groups) {
  return R"({"kind":"APIGroupDiscoveryList","apiVersion":"apidiscovery.k8s.io/v2","items":[)" + groups + "]}";
}

// Config maps in "shop" are listed, in "locked" the list is forbidden and
// only single reads answer; deployments are read one by one.
TestResponse answer(const RecordedRequest& r) {
  const auto& t = r.target;
  if (t == "/api") {
    return json(200,
                discovery(R"({"metadata":{"name":""},"versions":[{"version":"v1","resources":[)"
                          R"({"resource":"configmaps","responseKind":{"kind":"ConfigMap"},"scope":"Namespaced"},)"
                          R"({"resource":"namespaces","responseKind":{"kind":"Namespace"},"scope":"Cluster"}]}]})"));
  }
  if (t == "/apis") {
    return json(200, discovery(R"({"metadata":{"name":"apps"},"versions":[{"version":"v1","resources":[)"
                               R"({"resource":"deployments","responseKind":{"kind":"Deployment"},)"
                               R"("scope":"Namespaced"}]}]})"));
  }
  // Listed objects keep their managed fields: they say how each was applied.
  if (t == "/api/v1/namespaces/shop/configmaps?limit=5000") {
    return json(200, R"({"kind":"ConfigMapList","apiVersion":"v1","metadata":{},"items":[)"
                     R"({"metadata":{"name":"a","namespace":"shop","managedFields":[{"manager":"x"}],)"
                     R"("annotations":{"kubectl.kubernetes.io/last-applied-configuration":"{}"}},"data":{"k":"1"}},)"
                     R"({"metadata":{"name":"other","namespace":"shop"}},)"
                     R"({"metadata":{"name":"b","namespace":"shop",)"
                     R"("managedFields":[{"manager":"kubectl","operation":"Apply"}]},"data":{"k":"2"}}]})");
  }
  if (t == "/api/v1/namespaces/locked/configmaps?limit=5000")
    return failure(403, "Forbidden", "configmaps is forbidden");
  if (t == "/api/v1/namespaces/locked/configmaps/x" || t == "/api/v1/namespaces/locked/configmaps/w") {
    const auto name = t.substr(t.rfind('/') + 1);
    return json(200, R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":")" + name +
                         R"(","namespace":"locked"},"data":{"k":"v"}})");
  }
  if (t == "/apis/apps/v1/namespaces/default/deployments/web") {
    return json(200, R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","namespace":"default"},)"
                     R"("spec":{"replicas":2},"status":{"readyReplicas":2}})");
  }
  if (t == "/apis/apps/v1/namespaces/default/deployments/broken") {
    return failure(500, "InternalError", "etcd is down");
  }
  if (t == "/apis/apps/v1/namespaces/default/deployments/null") return json(200, "null");
  return failure(404, "NotFound", "not found");
}

class GitOpsReads : public cluster::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    kube::testing::TestServer::Options o;
    o.tls = false;
    server_ = std::make_unique<kube::testing::TestServer>(o, [this](const RecordedRequest& r) {
      if (on_request_) on_request_(r);
      if (serve_) {
        if (auto served = serve_(r)) return *served;
      }
      return answer(r);
    });
    put_store_file("a.kubeconfig",
                   cluster::testing::kubeconfig_text({{"dev", "http://127.0.0.1:" + server_->port()}}, "dev"));
    thread_ = std::thread([this] { io_.run(); });
    auto m = cluster::NewManager("", io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
  }
  void TearDown() override {
    manager_.reset();
    work_.reset();
    thread_.join();
    TempHome::TearDown();
  }
  std::vector<LiveRead> read(std::vector<Ref> refs, CallContext ctx, LiveReadLimits limits = {}) {
    GitOpsAdapter adapter(manager_.get(), limits);
    return asio::co_spawn(io_, adapter.async_Read(std::move(ctx), "dev", std::move(refs)), asio::use_future).get();
  }
  // The object reads and lists the server saw, in order (discovery left out).
  std::vector<std::string> object_requests() const {
    std::vector<std::string> out;
    for (const auto& r : server_->requests()) {
      if (r.target != "/api" && r.target != "/apis") out.push_back(r.target);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<application::gitops::DryRunOutcome> dry_run(std::vector<application::gitops::DryRunRequest> requests,
                                                          LiveReadLimits limits = {}) {
    GitOpsAdapter adapter(manager_.get(), limits);
    return asio::co_spawn(io_, adapter.async_DryRun(CallContext::with_timeout(20s), "dev", std::move(requests)),
                          asio::use_future)
        .get();
  }
  // The PATCH requests the server saw, in order.
  std::vector<RecordedRequest> patches() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server_->requests()) {
      if (r.method == "PATCH") out.push_back(r);
    }
    return out;
  }

  std::function<void(const RecordedRequest&)> on_request_;
  // Answers before the shared ones when it gives one.
  std::function<std::optional<TestResponse>(const RecordedRequest&)> serve_;
  std::unique_ptr<kube::testing::TestServer> server_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
  std::unique_ptr<cluster::Manager> manager_;
};

// "status message | resource namespace found | managers | yaml" of one outcome.
std::string outcome(const LiveRead& r) {
  std::string out = r.error ? "error " + r.error->text() : "ok";
  if (r.live) {
    out += " | " + r.live->Resource + " " + r.live->Namespace + (r.live->Found ? " found" : " not found");
    for (const auto& entry : r.live->ManagedFields) {
      out += " | managed by " + std::string(entry.at("manager").as_string());
    }
    if (r.live->Found) out += " | " + kube::yaml_view(boost::json::value(r.live->Object));
  }
  return out;
}

TEST_F(GitOpsReads, CollectionsListedSingleObjectsReadAndEachAnswerTurnedIntoAnOutcome) {
  const std::vector<Ref> refs = {
      {"v1", "ConfigMap", "", "a", "shop"},
      {"apps/v1", " Deployment ", "", "web", ""},
      {"v1", "ConfigMap", "", "b", " shop "},
      {"v1", "ConfigMap", "", "c", "shop"},
      {"v1", "ConfigMap", "", "x", "locked"},
      {"v1", "ConfigMap", "", "y", "locked"},
      {"v1", "ConfigMap", "", "w", "locked"},
      {"apps/v1", "Deployment", "", "gone", "default"},
      {"apps/v1", "Deployment", "", "broken", "default"},
      {"apps/v1", "Deployment", "", "null", "default"},
      {"v1", "Namespace", "", "team", "shop"},
      {"example.com/v1", "Gadget", "", "g", ""},
  };
  auto got = read(refs, CallContext::with_timeout(20s));
  ASSERT_EQ(got.size(), refs.size());
  // A found object, as YAML.
  auto config_map = [](const char* value, const char* name, const char* ns) {
    return std::string("apiVersion: v1\ndata:\n  k: ") + value + "\nkind: ConfigMap\nmetadata:\n  name: " + name +
           "\n  namespace: " + ns + "\n";
  };
  const std::vector<std::string> want = {
      std::string("ok | configmaps shop found | managed by x | apiVersion: v1\ndata:\n  k: \"1\"\n") +
          "kind: ConfigMap\nmetadata:\n  annotations:\n" +
          "    kubectl.kubernetes.io/last-applied-configuration: \"{}\"\n  name: a\n  namespace: shop\n",
      std::string("ok | deployments default found | apiVersion: apps/v1\nkind: Deployment\nmetadata:\n") +
          "  name: web\n  namespace: default\nspec:\n  replicas: 2\n",
      "ok | configmaps shop found | managed by kubectl | " + config_map("\"2\"", "b", "shop"),
      "ok | configmaps shop not found",
      "ok | configmaps locked found | " + config_map("v", "x", "locked"),
      "ok | configmaps locked not found",
      "ok | configmaps locked found | " + config_map("v", "w", "locked"),
      "ok | deployments default not found",
      "error failed to read Deployment \"broken\": etcd is down | deployments default not found",
      "error live Deployment \"null\" returned an empty object | deployments default not found",
      // The namespace of a cluster-scoped object is ignored.
      "ok | namespaces  not found",
      std::string("error failed to resolve example.com/v1 Gadget \"g\": unable to resolve kind example.com/v1 ") +
          "Gadget: no matches for kind \"Gadget\" in version \"example.com/v1\"",
  };
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(outcome(got[i]), want[i]) << i;
  // One list answers "shop"; the refused lists of
  // "locked" (forbidden) and of the deployments (not served) fall back to
  // reading each object.
  EXPECT_EQ(object_requests(), (std::vector<std::string>{
                                   "/api/v1/namespaces/locked/configmaps/w",
                                   "/api/v1/namespaces/locked/configmaps/x",
                                   "/api/v1/namespaces/locked/configmaps/y",
                                   "/api/v1/namespaces/locked/configmaps?limit=5000",
                                   "/api/v1/namespaces/shop/configmaps?limit=5000",
                                   "/api/v1/namespaces/team",
                                   "/apis/apps/v1/namespaces/default/deployments/broken",
                                   "/apis/apps/v1/namespaces/default/deployments/gone",
                                   "/apis/apps/v1/namespaces/default/deployments/null",
                                   "/apis/apps/v1/namespaces/default/deployments/web",
                                   "/apis/apps/v1/namespaces/default/deployments?limit=5000",
                               }));
}

TEST_F(GitOpsReads, FewObjectsOfACollectionAreReadOneByOne) {
  const std::vector<Ref> refs = {{"v1", "ConfigMap", "", "a", "shop"}, {"v1", "ConfigMap", "", "b", "shop"}};
  auto got = read(refs, CallContext::with_timeout(20s));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(outcome(got[0]), "ok | configmaps shop not found");
  EXPECT_EQ(object_requests(),
            (std::vector<std::string>{"/api/v1/namespaces/shop/configmaps/a", "/api/v1/namespaces/shop/configmaps/b"}));
}

TEST_F(GitOpsReads, OneObjectNamedTwiceIsReadOnceForBoth) {
  const std::vector<Ref> refs = {
      {"apps/v1", "Deployment", "", "web", ""}, {"apps/v1", "Deployment", "", "web", "default"},
      {"v1", "ConfigMap", "", "a", "shop"},     {"v1", "ConfigMap", "", "b", "shop"},
      {"v1", "ConfigMap", "", "a", " shop "},
  };
  // Two names of "shop" are enough for a list.
  auto got = read(refs, CallContext::with_timeout(20s), LiveReadLimits{8, 2});
  ASSERT_EQ(got.size(), refs.size());
  EXPECT_TRUE(got[0].live && got[0].live->Found) << outcome(got[0]);
  EXPECT_EQ(outcome(got[1]), outcome(got[0]));
  EXPECT_TRUE(got[2].live && got[2].live->Found) << outcome(got[2]);
  EXPECT_EQ(outcome(got[4]), outcome(got[2]));
  EXPECT_EQ(object_requests(), (std::vector<std::string>{"/api/v1/namespaces/shop/configmaps?limit=5000",
                                                         "/apis/apps/v1/namespaces/default/deployments/web"}));
}

TEST_F(GitOpsReads, ReadsAfterTheCallEndedFailWithItsError) {
  auto ctx = CallContext::with_timeout(20s);
  // The call ends while its first object read is on the wire.
  std::atomic<bool> cancelled{false};
  on_request_ = [&](const RecordedRequest& r) {
    if (r.target.starts_with("/apis/apps/v1/namespaces/default/deployments/") && !cancelled.exchange(true)) {
      ctx.cancel();
    }
  };
  std::vector<Ref> refs;
  for (const char* name : {"web", "gone", "broken", "null"}) refs.push_back({"apps/v1", "Deployment", "", name, ""});
  // One read at a time, none by list.
  auto got = read(refs, ctx, LiveReadLimits{1, 100});
  ASSERT_EQ(got.size(), refs.size());
  // The read on the wire may still take its answer; every later one fails.
  for (std::size_t i = 1; i < got.size(); ++i) {
    ASSERT_TRUE(got[i].error) << i << ": " << outcome(got[i]);
    EXPECT_TRUE(is_deadline_or_cancel(*got[i].error)) << i << ": " << outcome(got[i]);
  }
  // Only the first read reached the server.
  EXPECT_EQ(object_requests().size(), 1u);
}

namespace bj = boost::json;
using application::gitops::DryRunOutcome;
using application::gitops::DryRunRequest;

// The OpenAPI documents of the dry runs: apps/v1 takes strategic merge
// patches of Deployments (containers merged by name), example.com/v1 only
// JSON merge patches.
std::optional<TestResponse> openapi(const RecordedRequest& r) {
  if (r.target == "/openapi/v3") {
    return json(200, R"({"paths":{"apis/apps/v1":{"serverRelativeURL":"/openapi/v3/apis/apps/v1?hash=A"},)"
                     R"("apis/example.com/v1":{"serverRelativeURL":"/openapi/v3/apis/example.com/v1?hash=B"}}})");
  }
  if (r.target == "/openapi/v3/apis/apps/v1?hash=A") {
    return json(200, R"({"paths":{"/apis/apps/v1/namespaces/{namespace}/deployments/{name}":{"patch":{)"
                     R"("x-kubernetes-group-version-kind":{"group":"apps","version":"v1","kind":"Deployment"},)"
                     R"("requestBody":{"content":{"application/strategic-merge-patch+json":{}}}}}},)"
                     R"("components":{"schemas":{"D":{"x-kubernetes-group-version-kind":[{"group":"apps",)"
                     R"("version":"v1","kind":"Deployment"}],"properties":{"spec":{"$ref":"#/components/schemas/S"}}},)"
                     R"("S":{"properties":{"containers":{"type":"array","items":{"$ref":"#/components/schemas/C"},)"
                     R"("x-kubernetes-patch-strategy":"merge","x-kubernetes-patch-merge-key":"name"}}},)"
                     R"("C":{"properties":{"name":{"type":"string"}}}}}})");
  }
  if (r.target == "/openapi/v3/apis/example.com/v1?hash=B") {
    return json(200, R"({"paths":{"/apis/example.com/v1/namespaces/{namespace}/widgets/{name}":{"patch":{)"
                     R"("x-kubernetes-group-version-kind":{"group":"example.com","version":"v1","kind":"Widget"},)"
                     R"("requestBody":{"content":{"application/merge-patch+json":{}}}}}}})");
  }
  return std::nullopt;
}

std::string lastApplied(const char* json) {
  return R"("annotations":{"kubectl.kubernetes.io/last-applied-configuration":)" + bj::serialize(bj::value(json)) + "}";
}

// An object read in "shop", its metadata holding `meta` too (and an
// annotation unless `meta` has some), and `rest` after its metadata.
domain::gitops::LiveResource readAt(const std::string& resource, const std::string& meta, const std::string& rest) {
  domain::gitops::LiveResource live;
  live.Resource = resource;
  live.Namespace = "shop";
  live.Found = true;
  // kubectl's apply leaves an object with annotations, if only its own.
  const std::string annotations =
      meta.find("\"annotations\"") == std::string::npos ? R"("annotations":{"a":"b"},)" : "";
  live.Object = bj::parse("{\"metadata\":{\"namespace\":\"shop\"," + annotations + meta + "}" + rest + "}").as_object();
  return live;
}

DryRunRequest request(std::string apiVersion, std::string kind, std::string name, domain::gitops::LiveResource live,
                      const char* applied, std::string manager = {}) {
  DryRunRequest r;
  r.ref = {std::move(apiVersion), std::move(kind), live.Resource, std::move(name), live.Namespace};
  r.applied = bj::parse(applied).as_object();
  r.live = std::move(live);
  r.fieldManager = std::move(manager);
  return r;
}

// Each manifest is tried as it was applied, and only where applying sends
// something; an object that changed since it was read is read and tried
// again.
TEST_F(GitOpsReads, DryRunsApplyEachManifestAsItWasApplied) {
  std::mutex mu;
  int raced = 0;
  serve_ = [&](const RecordedRequest& r) -> std::optional<TestResponse> {
    if (auto doc = openapi(r)) return doc;
    const std::string deployments = "/apis/apps/v1/namespaces/shop/deployments/";
    std::lock_guard lock(mu);
    if (r.method == "PATCH" && r.target.starts_with(deployments + "web?")) {
      return json(200, R"({"metadata":{"name":"web","resourceVersion":"5"},"spec":{"containers":[{"name":"a"}]}})");
    }
    if (r.method == "PATCH" && r.target.starts_with(deployments + "raced?")) {
      // Changed once by someone else between the read and the dry run.
      if (raced++ == 0) return failure(409, "Conflict", "the object has been modified");
      return json(200, R"({"metadata":{"name":"raced","resourceVersion":"7"},"spec":{"replicas":3}})");
    }
    if (r.method == "GET" && r.target == deployments + "raced") {
      return json(200, R"({"metadata":{"name":"raced","namespace":"shop","resourceVersion":"7",)"
                       R"("annotations":{"a":"b"}},"spec":{"replicas":2}})");
    }
    if (r.method == "PATCH" && r.target.starts_with("/apis/example.com/v1/namespaces/shop/widgets/gadget?")) {
      return json(200, R"({"metadata":{"name":"gadget","resourceVersion":"3"},"spec":{"parts":["x"]}})");
    }
    if (r.method == "PATCH" && r.target.starts_with("/api/v1/namespaces/shop/configmaps/served?")) {
      return json(200, R"({"metadata":{"name":"served","resourceVersion":"4"},"data":{"k":"2"}})");
    }
    if (r.method == "PATCH" && r.target.starts_with("/api/v1/namespaces/shop/configmaps/denied?")) {
      return failure(403, "Forbidden", "configmaps \"denied\" is forbidden");
    }
    return std::nullopt;
  };
  const auto web = readAt("deployments",
                          R"("name":"web","resourceVersion":"5",)" +
                              lastApplied(R"({"metadata":{"annotations":{},"name":"web","namespace":"shop"},)"
                                          R"("spec":{"containers":[{"name":"a"},{"name":"b"}]}})"),
                          R"(,"spec":{"containers":[{"name":"a"},{"name":"b"}]})");
  const char* web_manifest = R"({"metadata":{"name":"web","namespace":"shop"},"spec":{"containers":[{"name":"a"}]}})";
  std::vector<DryRunRequest> requests = {
      request("apps/v1", "Deployment", "web", web, web_manifest),
      // Applied as it stands: nothing to send.
      request("apps/v1", "Deployment", "same",
              readAt("deployments", R"("name":"same","resourceVersion":"2")", R"(,"spec":{"replicas":1})"),
              R"({"metadata":{"name":"same","namespace":"shop"},"spec":{"replicas":1}})"),
      request("apps/v1", "Deployment", "raced",
              readAt("deployments", R"("name":"raced","resourceVersion":"6")", R"(,"spec":{"replicas":1})"),
              R"({"metadata":{"name":"raced","namespace":"shop"},"spec":{"replicas":3}})"),
      request("example.com/v1", "Widget", "gadget",
              readAt("widgets", R"("name":"gadget","resourceVersion":"3")", R"(,"spec":{"parts":["x","y"]})"),
              R"({"metadata":{"name":"gadget","namespace":"shop"},"spec":{"parts":["x"]}})"),
      request("v1", "ConfigMap", "served",
              readAt("configmaps", R"("name":"served","resourceVersion":"4")", R"(,"data":{"k":"1"})"),
              R"({"metadata":{"name":"served","namespace":"shop"},"data":{"k":"2"}})", "helm"),
      request("v1", "ConfigMap", "denied",
              readAt("configmaps", R"("name":"denied","resourceVersion":"1")", R"(,"data":{"k":"1"})"),
              R"({"metadata":{"name":"denied","namespace":"shop"},"data":{"k":"2"}})", "kubectl"),
  };
  auto got = dry_run(requests);
  ASSERT_EQ(got.size(), requests.size());

  EXPECT_TRUE(got[0].sent);
  ASSERT_TRUE(got[0].result) << (got[0].error ? got[0].error->text() : "");
  EXPECT_EQ(got[0].field, "spec.containers");
  EXPECT_FALSE(got[0].live);
  EXPECT_FALSE(got[1].sent);
  EXPECT_FALSE(got[1].result || got[1].error);
  ASSERT_TRUE(got[2].result) << (got[2].error ? got[2].error->text() : "");
  ASSERT_TRUE(got[2].live);
  EXPECT_EQ(got[2].live->at("spec"), bj::parse(R"({"replicas":2})"));
  ASSERT_TRUE(got[3].result) << (got[3].error ? got[3].error->text() : "");
  ASSERT_TRUE(got[4].result) << (got[4].error ? got[4].error->text() : "");
  ASSERT_TRUE(got[5].error);
  EXPECT_TRUE(kube::is_forbidden(*got[5].error)) << got[5].error->text();
  EXPECT_TRUE(got[5].sent);

  struct Want {
    const char* target;
    const char* content_type;
    const char* body;
  };
  const Want want[] = {
      {"/apis/apps/v1/namespaces/shop/deployments/web?dryRun=All&fieldManager=kubectl-client-side-apply",
       "application/strategic-merge-patch+json",
       R"({"metadata":{"resourceVersion":"5"},"spec":{"$setElementOrder/containers":[{"name":"a"}],)"
       R"("containers":[{"$patch":"delete","name":"b"}]}})"},
      {"/apis/apps/v1/namespaces/shop/deployments/raced?dryRun=All&fieldManager=kubectl-client-side-apply",
       "application/strategic-merge-patch+json", R"({"metadata":{"resourceVersion":"6"},"spec":{"replicas":3}})"},
      {"/apis/apps/v1/namespaces/shop/deployments/raced?dryRun=All&fieldManager=kubectl-client-side-apply",
       "application/strategic-merge-patch+json", R"({"metadata":{"resourceVersion":"7"},"spec":{"replicas":3}})"},
      {"/apis/example.com/v1/namespaces/shop/widgets/gadget?dryRun=All&fieldManager=kubectl-client-side-apply",
       "application/merge-patch+json", R"({"metadata":{"resourceVersion":"3"},"spec":{"parts":["x"]}})"},
      {"/api/v1/namespaces/shop/configmaps/served?dryRun=All&fieldManager=helm", "application/apply-patch+yaml",
       R"({"metadata":{"name":"served","namespace":"shop"},"data":{"k":"2"}})"},
      {"/api/v1/namespaces/shop/configmaps/denied?dryRun=All&fieldManager=kubectl", "application/apply-patch+yaml",
       R"({"metadata":{"name":"denied","namespace":"shop"},"data":{"k":"2"}})"},
  };
  auto sent = patches();
  std::sort(sent.begin(), sent.end(), [&](const auto& a, const auto& b) {
    auto rank = [&](const RecordedRequest& r) {
      for (std::size_t i = 0; i < std::size(want); ++i) {
        if (r.target == want[i].target && json::same(bj::parse(r.body), bj::parse(want[i].body))) return i;
      }
      return std::size(want);
    };
    return rank(a) < rank(b);
  });
  ASSERT_EQ(sent.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(sent[i].target, want[i].target) << i;
    EXPECT_EQ(sent[i].header("content-type"), want[i].content_type) << i;
    EXPECT_TRUE(json::same(bj::parse(sent[i].body), bj::parse(want[i].body))) << i << ": " << sent[i].body;
  }
}

// Without the OpenAPI documents no client-side patch can be computed; the
// server-side applies go on.
TEST_F(GitOpsReads, DryRunsWithoutTheSchemasFailOnlyTheClientSidePatches) {
  serve_ = [&](const RecordedRequest& r) -> std::optional<TestResponse> {
    if (r.target == "/openapi/v3") return failure(403, "Forbidden", "forbidden");
    if (r.method == "PATCH") return json(200, R"({"metadata":{"name":"x","resourceVersion":"1"}})");
    return std::nullopt;
  };
  auto live = readAt("configmaps", R"("name":"x","resourceVersion":"1")", R"(,"data":{"k":"1"})");
  const char* manifest = R"({"metadata":{"name":"x","namespace":"shop"},"data":{"k":"2"}})";
  auto got = dry_run(
      {request("v1", "ConfigMap", "x", live, manifest), request("v1", "ConfigMap", "x", live, manifest, "kubectl")});
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(got[0].error);
  EXPECT_EQ(got[0].error->text(), "failed to read the server's OpenAPI index: forbidden");
  EXPECT_FALSE(got[0].sent);
  EXPECT_TRUE(got[1].result);
  EXPECT_EQ(patches().size(), 1u);
}

}  // namespace
}  // namespace lumavane::kubernetes
