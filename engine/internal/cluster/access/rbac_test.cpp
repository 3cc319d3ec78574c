// The RBAC snapshot and YAML view through the Manager against an in-process
// API server: which lists go out, how their rows join, and what a refused
// list leaves in the snapshot.

#include "cluster/access/rbac.hpp"

#include <algorithm>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "cluster/testing/store_fixture.hpp"
#include "json/write.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/transport/testing/test_certs.hpp"
#include "kube/transport/testing/test_server.hpp"

namespace lumavane::cluster::access {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;

constexpr const char* kRbac = "/apis/rbac.authorization.k8s.io/v1";
// Built-in kinds are read in the protobuf page size.
constexpr const char* kPage = "?limit=25000";

TestResponse answer(unsigned status, std::string body) {
  TestResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

TestResponse forbidden(const std::string& resource) {
  return answer(403, R"({"kind":"Status","apiVersion":"v1","status":"Failure","reason":"Forbidden","code":403,)"
                     R"("message":")" +
                         resource + R"( is forbidden"})");
}

std::string list(const std::string& items) { return R"({"metadata":{},"items":[)" + items + "]}"; }

// The four lists, each answered out of order, unless its resource is refused.
// The server's thread reads what the test sets.
class FakeRbac {
 public:
  void refuse(std::set<std::string> resources) {
    std::lock_guard lock(mu_);
    refused_ = std::move(resources);
  }

  // Every answer ends only once all four lists were asked for: a snapshot
  // that lists one kind after the other waits for its first answer until
  // the server gives up holding it (5 s).
  void hold_answers_until_four_requests() {
    std::lock_guard lock(mu_);
    hold_ = true;
  }

  TestResponse operator()(const RecordedRequest& r) {
    auto res = answer_for(r);
    std::lock_guard lock(mu_);
    if (!hold_) return res;
    if (++seen_ == kRBACKinds) all_seen_.set_value();
    const auto half = res.body.size() / 2;
    res.chunks = {res.body.substr(0, half), res.body.substr(half)};
    res.before_last_chunk = all_seen_future_;
    return res;
  }

 private:
  TestResponse answer_for(const RecordedRequest& r) const {
    std::lock_guard lock(mu_);
    // Lists come in pages: the fake answers each in one.
    const std::string t = r.target.substr(0, r.target.find('?'));
    auto ends = [&](const std::string& suffix) {
      return t.size() >= suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    for (const char* resource : {"clusterrolebindings", "clusterroles", "rolebindings", "roles"}) {
      if (ends(std::string("/") + resource) && refused_.count(resource)) return forbidden(resource);
    }
    if (ends("/clusterroles")) {
      return answer(200, list(R"({"metadata":{"name":"view"},"rules":[{"verbs":["get"],"resources":["pods"]}]},
                                 {"metadata":{"name":"admin"}})"));
    }
    if (ends("/clusterrolebindings")) {
      return answer(200, list(R"({"metadata":{"name":"ops"},"roleRef":{"kind":"ClusterRole","name":"admin"},
                                 "subjects":[{"kind":"Group","name":"ops"}]})"));
    }
    if (ends("/rolebindings")) {
      return answer(200, list(R"({"metadata":{"name":"b","namespace":"team-b"},"roleRef":{"kind":"Role","name":"r"}},
                                 {"metadata":{"name":"a","namespace":"team-a"},"roleRef":{"kind":"Role","name":"r"}})"));
    }
    if (ends("/roles")) {
      return answer(200, list(R"({"metadata":{"name":"r","namespace":"team-b"}},
                                 {"metadata":{"name":"r","namespace":"team-a"}})"));
    }
    if (t == std::string(kRbac) + "/clusterroles/view") {
      return answer(200, R"({"metadata":{"name":"view","managedFields":[{"manager":"x"}]},"rules":[]})");
    }
    return answer(404, R"({"kind":"Status","reason":"NotFound","code":404,"message":"not found"})");
  }

  mutable std::mutex mu_;
  std::set<std::string> refused_;
  bool hold_ = false;
  std::size_t seen_ = 0;
  std::promise<void> all_seen_;
  std::shared_future<void> all_seen_future_ = all_seen_.get_future().share();
};

class RbacSnapshot : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    kube::testing::TestServer::Options o;
    o.cert_pem = pki_.server().cert_pem;
    o.key_pem = pki_.server().key_pem;
    server_ = std::make_unique<kube::testing::TestServer>(o, [this](const RecordedRequest& r) { return fake_(r); });
    auto ca = home() / "ca.pem";
    std::ofstream(ca) << pki_.ca_pem();
    auto config = home() / "config";
    std::ofstream(config) << "apiVersion: v1\nkind: Config\ncurrent-context: fake\nclusters:\n- name: c\n  cluster:\n"
                          << "    server: https://127.0.0.1:" << server_->port()
                          << "\n    certificate-authority: " << ca.string()
                          << "\nusers:\n- name: u\n  user:\n    token: t\ncontexts:\n- name: fake\n"
                          << "  context: {cluster: c, user: u}\n";
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    auto m = NewManager(config.string(), io_.get_executor());
    ASSERT_TRUE(m.ok()) << m.error().text();
    manager_ = std::move(*m);
  }
  void TearDown() override {
    manager_.reset();
    work_.reset();
    for (auto& t : threads_) t.join();
    TempHome::TearDown();
  }

  template <class T>
  T run(asio::awaitable<T> op) {
    return asio::co_spawn(asio::make_strand(io_), std::move(op), asio::use_future).get();
  }
  Result<ListRBACResourcesResult> snapshot(const std::string& ns) {
    return run(async_ListRBACResources(*manager_, CallContext::with_timeout(15s), "fake", ns));
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server_->requests()) out.push_back(r.target);
    std::sort(out.begin(), out.end());
    return out;
  }

  kube::testing::TestPki pki_;
  FakeRbac fake_;
  std::unique_ptr<kube::testing::TestServer> server_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::vector<std::thread> threads_;
  std::unique_ptr<Manager> manager_;
};

std::vector<std::string> order_of(const ListRBACResourcesResult& r) {
  std::vector<std::string> out;
  for (const auto& row : r.items) out.push_back(row.kind + " " + row.meta.ns + "/" + row.meta.name);
  return out;
}

TEST_F(RbacSnapshot, OneNamespaceWithEveryClusterKindSorted) {
  auto r = snapshot("team-a");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_TRUE(r->failures.empty());
  EXPECT_EQ(order_of(*r), (std::vector<std::string>{"ClusterRole /admin", "ClusterRole /view",
                                                    "ClusterRoleBinding /ops", "Role team-a/r", "Role team-b/r",
                                                    "RoleBinding team-a/a", "RoleBinding team-b/b"}));
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           std::string(kRbac) + "/clusterrolebindings" + kPage,
                           std::string(kRbac) + "/clusterroles" + kPage,
                           std::string(kRbac) + "/namespaces/team-a/rolebindings" + kPage,
                           std::string(kRbac) + "/namespaces/team-a/roles" + kPage,
                       }));
  // Complete: the wire form is exactly {items, totalCount}.
  auto wire = json::to_value(*r);
  EXPECT_EQ(wire.as_object().size(), 2u);
  EXPECT_EQ(wire.at("totalCount"), 7);
  EXPECT_FALSE(everyRBACListFailed(*r));
}

TEST_F(RbacSnapshot, TheFourListsAreInFlightTogether) {
  fake_.hold_answers_until_four_requests();
  // Far more than four concurrent lists need, far less than one held answer.
  auto r = run(async_ListRBACResources(*manager_, CallContext::with_timeout(3s), "fake", "team-a"));
  ASSERT_TRUE(r.ok()) << r.error().text();
  for (const auto& f : r->failures) ADD_FAILURE() << f.kind << ": " << f.error.text();
  EXPECT_EQ(r->items.size(), 7u);
}

TEST_F(RbacSnapshot, AllMeansEveryNamespace) {
  auto r = snapshot("all");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           std::string(kRbac) + "/clusterrolebindings" + kPage,
                           std::string(kRbac) + "/clusterroles" + kPage,
                           std::string(kRbac) + "/rolebindings" + kPage,
                           std::string(kRbac) + "/roles" + kPage,
                       }));
}

TEST_F(RbacSnapshot, ARefusedKindIsAFailureNotAnEmptyList) {
  fake_.refuse({"clusterroles", "clusterrolebindings"});
  auto r = snapshot("team-a");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(order_of(*r), (std::vector<std::string>{"Role team-a/r", "Role team-b/r", "RoleBinding team-a/a",
                                                    "RoleBinding team-b/b"}));
  ASSERT_EQ(r->failures.size(), 2u);
  EXPECT_EQ(r->failures[0].kind, "ClusterRole");
  EXPECT_EQ(r->failures[0].error.text(), "failed to list cluster roles: clusterroles is forbidden");
  EXPECT_TRUE(kube::is_forbidden(r->failures[0].error));
  EXPECT_EQ(r->failures[1].kind, "ClusterRoleBinding");
  EXPECT_FALSE(everyRBACListFailed(*r));
  auto wire = json::to_value(*r);
  EXPECT_EQ(json::write(wire.at("failures")),
            R"([{"kind":"ClusterRole","error":"failed to list cluster roles: clusterroles is forbidden"},)"
            R"({"kind":"ClusterRoleBinding","error":"failed to list cluster role bindings: )"
            R"(clusterrolebindings is forbidden"}])");
  EXPECT_EQ(wire.at("totalCount"), 4);
}

TEST_F(RbacSnapshot, EveryKindRefusedFailsWithEveryText) {
  fake_.refuse({"roles", "clusterroles", "rolebindings", "clusterrolebindings"});
  auto r = snapshot("team-a");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_TRUE(r->items.empty());
  auto failed = everyRBACListFailed(*r);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text(),
            "failed to list roles: roles is forbidden; failed to list cluster roles: clusterroles is forbidden; "
            "failed to list role bindings: rolebindings is forbidden; failed to list cluster role bindings: "
            "clusterrolebindings is forbidden");
}

TEST_F(RbacSnapshot, YamlKindsAreExact) {
  auto refused =
      run(async_GetRBACResourceYaml(*manager_, CallContext::with_timeout(10s), "fake", "role", "team-a", "r"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), R"(unsupported RBAC kind "role")");
  auto odd =
      run(async_GetRBACResourceYaml(*manager_, CallContext::with_timeout(10s), "fake", "Cluster\"Role\n", "", "r"));
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().text(), R"(unsupported RBAC kind "Cluster\"Role\n")");
  EXPECT_TRUE(targets().empty());

  // A cluster kind ignores the namespace.
  auto view = run(
      async_GetRBACResourceYaml(*manager_, CallContext::with_timeout(10s), "fake", "ClusterRole", "team-a", "view"));
  ASSERT_TRUE(view.ok()) << view.error().text();
  EXPECT_EQ(targets(), std::vector<std::string>{std::string(kRbac) + "/clusterroles/view"});
  EXPECT_NE(view->yaml.find("kind: ClusterRole\n"), std::string::npos) << view->yaml;
  EXPECT_NE(view->yaml.find("apiVersion: rbac.authorization.k8s.io/v1\n"), std::string::npos) << view->yaml;
  EXPECT_EQ(view->yaml.find("managedFields"), std::string::npos) << view->yaml;

  auto missing = run(
      async_GetRBACResourceYaml(*manager_, CallContext::with_timeout(10s), "fake", "RoleBinding", "team-a", "gone"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "failed to get RoleBinding gone: not found");
  EXPECT_TRUE(kube::is_not_found(missing.error()));
}

TEST_F(RbacSnapshot, NoClientIsTheOnlyError) {
  auto r = run(async_ListRBACResources(*manager_, CallContext::with_timeout(15s), "missing", "all"));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(targets().empty());
}

}  // namespace
}  // namespace lumavane::cluster::access
