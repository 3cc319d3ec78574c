// "networking.counts" through the manager against an in-process API server:
// what is counted, what is left unread and why, and when the call fails.

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "cluster/manager.hpp"
#include "cluster/networking/counts.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "json/write.hpp"
#include "kube/transport/testing/test_server.hpp"

namespace lumavane::cluster::networking {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;

TestResponse answer(unsigned status, std::string body) {
  TestResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

TestResponse refusal(const std::string& resource) {
  return answer(403, R"({"kind":"Status","code":403,"reason":"Forbidden","message":")" + resource +
                         R"( is forbidden: User \"u\" cannot list resource \")" + resource + R"(\""})");
}

const TestResponse not_served = answer(
    404,
    R"({"kind":"Status","code":404,"reason":"NotFound","message":"the server could not find the requested resource"})");

// Every list holds one item and says two more are left out.
const TestResponse three = answer(200, R"({"metadata":{"remainingItemCount":2},"items":[{}]})");

class Counts : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    kube::testing::TestServer::Options o;
    o.tls = false;
    server_ = std::make_unique<kube::testing::TestServer>(o, [this](const RecordedRequest& r) { return reply(r); });
    use_server("http://127.0.0.1:" + server_->port());
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    manager_.reset();
    work_.reset();
    thread_.join();
    TempHome::TearDown();
  }

  void use_server(const std::string& url) {
    put_store_file("a.kubeconfig", testing::kubeconfig_text({{"one", url}}, "one"));
    manager_.reset();
    auto m = NewManager("", io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
  }

  // The answer to a path (without its query): as set for its resource (the
  // path's last segment), else three objects.
  TestResponse reply(const RecordedRequest& r) {
    const auto path = r.target.substr(0, r.target.find('?'));
    const auto resource = path.substr(path.rfind('/') + 1);
    if (resource == cut_at_) {
      call_.cancel();
      auto held = three;
      held.delay = 10s;
      return held;
    }
    if (auto found = answers_.find(resource); found != answers_.end()) return found->second;
    if (path.find("cilium.io") != std::string::npos || path.find("gateway.networking.k8s.io") != std::string::npos) {
      return not_served;
    }
    return three;
  }

  Result<NetworkingCountsResult> count(const std::string& ns = "shop") {
    NetworkingListParams params{"one", ns};
    return asio::co_spawn(io_, async_GetNetworkingCounts(*manager_, call_, std::move(params)), asio::use_future).get();
  }

  static std::string wire(const NetworkingCountsResult& r) { return json::write(json::to_value(r)); }

  std::map<std::string, TestResponse> answers_;
  // The list whose request cancels the call (and is answered too late).
  std::string cut_at_;
  CallContext call_ = CallContext::with_timeout(60s);
  std::unique_ptr<kube::testing::TestServer> server_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
  std::unique_ptr<Manager> manager_;
};

TEST_F(Counts, EveryKindServedIsCountedAndOneNotServedHasNone) {
  auto r = count();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(wire(*r), R"({"services":3,"endpoints":3,"ingresses":3,"gatewayResources":0,"networkPolicies":3,)"
                      R"("ciliumPolicies":0,"ciliumEndpoints":0,"activePortForwards":0,"configMaps":3,"secrets":3,)"
                      R"("persistentVolumes":3,"storageClasses":3,"serviceAccounts":3,"roles":3,"clusterRoles":3,)"
                      R"("roleBindings":3,"clusterRoleBindings":3,"crds":3})");
}

TEST_F(Counts, ARefusedCountIsAbsentAndNamedWithTheServersWords) {
  answers_ = {{"secrets", refusal("secrets")},
              {"clusterroles", refusal("clusterroles")},
              {"gateways", refusal("gateways")},
              {"ciliumendpoints", refusal("ciliumendpoints")}};
  auto r = count();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_FALSE(r->secrets);
  EXPECT_FALSE(r->clusterRoles);
  EXPECT_FALSE(r->gatewayResources);
  EXPECT_FALSE(r->ciliumEndpoints);
  EXPECT_EQ(r->configMaps, 3);
  EXPECT_EQ(r->ciliumPolicies, 0);
  const auto refused = [](const char* name, const char* resource) {
    return summary::UnreadPart{
        name, "K8S_FORBIDDEN",
        std::string(resource) + " is forbidden: User \"u\" cannot list resource \"" + resource + "\""};
  };
  EXPECT_EQ(r->unread, (std::vector<summary::UnreadPart>{
                           refused("secrets", "secrets"), refused("clusterRoles", "clusterroles"),
                           refused("gatewayResources", "gateways"), refused("ciliumEndpoints", "ciliumendpoints")}));
  // A refused gateway kind is not asked for in another version.
  for (const auto& req : server_->requests()) {
    EXPECT_EQ(req.target.find("/v1beta1/namespaces/shop/gateways"), std::string::npos) << req.target;
  }
}

TEST_F(Counts, TheDeadlineLeavesWhatItCutOffUnread) {
  cut_at_ = "roles";
  auto r = count();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->serviceAccounts, 3);
  std::vector<std::string> unread;
  for (const auto& part : r->unread) {
    EXPECT_EQ(part.code, "TIMEOUT") << part.name;
    unread.push_back(part.name);
  }
  EXPECT_EQ(unread, (std::vector<std::string>{"roles", "clusterRoles", "roleBindings", "clusterRoleBindings",
                                              "gatewayResources", "ciliumPolicies", "ciliumEndpoints", "crds"}));
  EXPECT_EQ(wire(*r).find(R"("roles":)"), std::string::npos);
}

TEST_F(Counts, AServerNeverReachedIsAnError) {
  const struct {
    const char* name;
    std::string url;
    std::string cut_at;
  } cases[] = {
      {"the deadline passes before any answer", "", "services"},
      {"nothing listens", "http://127.0.0.1:" + kube::testing::closed_port(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    call_ = CallContext::with_timeout(60s);
    cut_at_ = c.cut_at;
    if (!c.url.empty()) use_server(c.url);
    auto r = count();
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find("failed to count services"), std::string::npos) << r.error().text();
  }
}

}  // namespace
}  // namespace lumavane::cluster::networking
