// The GitOps live reader against an in-process API server: which requests a
// scan's reads become, what each answer turns into, and reads after the
// call has ended.

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "adapters/outbound/kubernetes/gitops_adapter.hpp"
#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"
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
  if (t == "/api/v1/namespaces/shop/configmaps?limit=5000") {
    return json(200,
                R"({"kind":"ConfigMapList","apiVersion":"v1","metadata":{},"items":[)"
                R"({"metadata":{"name":"a","namespace":"shop","managedFields":[{"manager":"x"}]},"data":{"k":"1"}},)"
                R"({"metadata":{"name":"other","namespace":"shop"}},)"
                R"({"metadata":{"name":"b","namespace":"shop"},"data":{"k":"2"}}]})");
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

  std::function<void(const RecordedRequest&)> on_request_;
  std::unique_ptr<kube::testing::TestServer> server_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
  std::unique_ptr<cluster::Manager> manager_;
};

// "status message resource namespace found yaml-start" of one outcome.
std::string outcome(const LiveRead& r) {
  std::string out = r.error ? "error " + r.error->text() : "ok";
  if (r.live) {
    out += " | " + r.live->Resource + " " + r.live->Namespace + (r.live->Found ? " found" : " not found");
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
      "ok | configmaps shop found | " + config_map("\"1\"", "a", "shop"),
      std::string("ok | deployments default found | apiVersion: apps/v1\nkind: Deployment\nmetadata:\n") +
          "  name: web\n  namespace: default\nspec:\n  replicas: 2\n",
      "ok | configmaps shop found | " + config_map("\"2\"", "b", "shop"),
      "ok | configmaps shop not found",
      "ok | configmaps locked found | " + config_map("v", "x", "locked"),
      "ok | configmaps locked not found",
      "ok | configmaps locked found | " + config_map("v", "w", "locked"),
      "ok | deployments default not found",
      "error failed to read Deployment \"broken\": etcd is down | deployments default not found",
      "error live Deployment \"null\" returned an empty object | deployments default not found",
      "error resource v1 Namespace is cluster-scoped and cannot use namespace \"shop\" | namespaces  not found",
      std::string("error failed to resolve example.com/v1 Gadget \"g\": unable to resolve kind example.com/v1 ") +
          "Gadget: no matches for kind \"Gadget\" in version \"example.com/v1\"",
  };
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(outcome(got[i]), want[i]) << i;
  // One list answers "shop"; the refused lists of "locked" (forbidden) and
  // of the deployments (not served) fall back to reading each object.
  EXPECT_EQ(object_requests(), (std::vector<std::string>{
                                   "/api/v1/namespaces/locked/configmaps/w",
                                   "/api/v1/namespaces/locked/configmaps/x",
                                   "/api/v1/namespaces/locked/configmaps/y",
                                   "/api/v1/namespaces/locked/configmaps?limit=5000",
                                   "/api/v1/namespaces/shop/configmaps?limit=5000",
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

}  // namespace
}  // namespace lumavane::kubernetes
