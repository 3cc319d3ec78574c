// The manager against the local test cluster: imported kubeconfigs give
// working clients, namespaces are read page by page, endpoints are repaired.

#include <unistd.h>

#include <algorithm>
#include <future>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "support/cluster_env.hpp"

namespace lumavane::cluster {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_cluster::ClusterEnv;

// Holds a manager whose io_context is turned only inside run(), on the test's own thread. Between
// two calls of run() no work on it advances.
class ManagerOnCluster : public testing::TempHome {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    TempHome::SetUp();
    auto m = NewManager("", io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
  }
  const ClusterEnv& env() const { return ClusterEnv::get(); }
  Manager& m() { return *manager_; }

  template <class T>
  T run(asio::awaitable<T> op) {
    // An io_context that ran out of work stays stopped, so without restart() the next run() would
    // return at once and get() would wait forever. run() returns only when all work on io_ is
    // done, so the future is ready by then.
    auto f = asio::co_spawn(io_, std::move(op), asio::use_future);
    io_.restart();
    io_.run();
    return f.get();
  }
  Result<std::vector<std::string>> namespaces(const std::string& context = "") {
    return run(m().async_ListNamespaces(CallContext::with_timeout(20s), context));
  }
  // A failed ASSERT leaves only this helper: the test is marked as failed, but its caller goes on.
  void import_file(const std::string& path) {
    ImportKubeconfigParams p;
    p.filePath = path;
    auto r = m().ImportKubeconfig(p);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }

  asio::io_context io_;
  // Declared after io_ so that it is destroyed first, while the executor it was given still has
  // its context.
  std::unique_ptr<Manager> manager_;
};

// 230 namespaces are more than the 200 that async_ListNamespaces asks for per page, so the listing
// has to follow on to a second page.
TEST_F(ManagerOnCluster, ListsMoreNamespacesThanOnePageHolds) {
  import_file(env().kubeconfig_admin());
  auto client = m().GetClientForContext("");
  ASSERT_TRUE(client.ok()) << client.error().text();
  // The process id keeps this run's namespaces apart from those of another run on the same
  // cluster.
  const std::string prefix = "lv-mgr-pages-" + std::to_string(getpid());
  constexpr int count = 230;
  auto c = client->client;
  // The closure is a temporary, but run() finishes the coroutine before the full expression ends,
  // so the captures stay valid throughout.
  auto made = run([&]() -> asio::awaitable<int> {
    int ok = 0;
    auto ex = co_await asio::this_coro::executor;
    // Creates 16 at a time and waits for each batch: 14 full batches make 224, the last one holds
    // 6.
    for (int start = 0; start < count; start += 16) {
      std::vector<std::future<Result<bj::value>>> batch;
      for (int i = start; i < std::min(count, start + 16); ++i) {
        bj::value ns = {
            {"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", prefix + "-" + std::to_string(i)}}}};
        batch.push_back(asio::co_spawn(
            ex, c->async_create(CallContext::with_timeout(20s), kube::ResourcePath::core("namespaces"), std::move(ns)),
            asio::use_future));
      }
      for (auto& f : batch) {
        // Polls with a timer because a blocking get() would stop the one thread that also has to
        // carry out the creates.
        while (f.wait_for(0s) != std::future_status::ready) {
          asio::steady_timer t(ex, 2ms);
          co_await t.async_wait(asio::use_awaitable);
        }
        if (f.get().ok()) ++ok;
      }
    }
    co_return ok;
  }());
  ASSERT_EQ(made, count);

  auto listed = namespaces();
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  EXPECT_TRUE(std::is_sorted(listed->begin(), listed->end()));
  // In a sorted list equal names are neighbours, so this finds a name that two pages both
  // delivered.
  EXPECT_EQ(std::adjacent_find(listed->begin(), listed->end()), listed->end());
  auto ours = std::count_if(listed->begin(), listed->end(), [&](const auto& n) { return n.starts_with(prefix + "-"); });
  EXPECT_EQ(ours, count);
  EXPECT_TRUE(std::binary_search(listed->begin(), listed->end(), "kube-system"));

  for (int i = 0; i < count; ++i) {
    (void)run(c->async_delete(CallContext::with_timeout(20s),
                              kube::ResourcePath::core("namespaces").named(prefix + "-" + std::to_string(i))));
  }
}

TEST_F(ManagerOnCluster, ARestrictedUserCannotListNamespaces) {
  import_file(env().kubeconfig_restricted());
  auto listed = namespaces();
  ASSERT_FALSE(listed.ok());
  // The prefix is added only around a failed list call; an error from building the client would
  // come without it. So the client was built and the list itself failed.
  EXPECT_TRUE(listed.error().text().starts_with("failed to list namespaces: ")) << listed.error().text();
}

// The certificate paths are relative to the kubeconfig's own directory, written both as pki/ and
// ./pki/. The listing works only if the import or the client resolves them from there.
TEST_F(ManagerOnCluster, RelativeFilesOfAnImportedKubeconfigStillWork) {
  auto src = home() / "src";
  fs::create_directories(src / "pki");
  fs::copy_file(env().ca_file(), src / "pki" / "ca.crt");
  fs::copy_file(env().value("LUMAVANE_ADMIN_CERT_FILE"), src / "pki" / "admin.crt");
  fs::copy_file(env().value("LUMAVANE_ADMIN_KEY_FILE"), src / "pki" / "admin.key");
  testing::write_text(
      src / "config",
      "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n    server: " + env().server() +
          "\n    certificate-authority: pki/ca.crt\nusers:\n- name: u\n  user:\n"
          "    client-certificate: pki/admin.crt\n    client-key: ./pki/admin.key\n"
          "contexts:\n- name: relative\n  context:\n    cluster: c\n    user: u\ncurrent-context: relative\n");
  import_file((src / "config").string());
  auto listed = namespaces("relative");
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  EXPECT_TRUE(std::binary_search(listed->begin(), listed->end(), "default"));
}

TEST_F(ManagerOnCluster, ABrokenEndpointIsRepaired) {
  import_file(env().kubeconfig_admin());
  const std::string context = m().GetCurrentContext();
  // Besides proving the start state, this leaves a built client in the manager, which the endpoint
  // updates below must replace.
  ASSERT_TRUE(namespaces().ok());

  ASSERT_TRUE(m().UpdateEndpoint(context, "https://127.0.0.1:1", std::nullopt).ok());
  EXPECT_EQ(m().ListContexts().contexts.at(0).server, "https://127.0.0.1:1");
  // Had the earlier client still been in use, this listing would succeed against the old address.
  EXPECT_FALSE(namespaces().ok());

  // With verification off.
  ASSERT_TRUE(m().UpdateEndpoint(context, env().server(), true).ok());
  auto listed = namespaces();
  EXPECT_TRUE(listed.ok()) << listed.error().text();
  auto client = m().GetClientForContext(context);
  ASSERT_TRUE(client.ok());
  EXPECT_TRUE(client->config.tls.insecure_skip_verify);
  EXPECT_TRUE(client->config.tls.ca_pem.empty());
}

// Several of the 24 calls may find no client and build one side by side; the first stored wins and
// the others receive that one.
TEST_F(ManagerOnCluster, ConcurrentLookupsShareOneClient) {
  import_file(env().kubeconfig_token());
  // As in the engine: a pool of threads, each request on a strand of its own.
  asio::io_context pool_io;
  auto work = asio::make_work_guard(pool_io);
  auto pooled = NewManager("", pool_io.get_executor());
  ASSERT_TRUE(pooled.ok());
  auto& pm = **pooled;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { pool_io.run(); });
  std::vector<std::future<Result<std::vector<std::string>>>> calls;
  for (int i = 0; i < 24; ++i) {
    calls.push_back(asio::co_spawn(asio::make_strand(pool_io),
                                   pm.async_ListNamespaces(CallContext::with_timeout(20s), ""), asio::use_future));
  }
  for (auto& c : calls) {
    auto r = c.get();
    EXPECT_TRUE(r.ok()) << r.error().text();
  }
  auto first = pm.GetClientForContext("");
  ASSERT_TRUE(first.ok());
  // The current context and its explicit name must lead to the same stored client, compared here
  // by pointer.
  EXPECT_EQ(pm.GetClientForContext("lumavane-token")->client, first->client);
  // Every request of every call went through that one client.
  auto stats = first->client->transport().pool_stats();
  // Each listing needs at least one exchange, over a new or a reused connection, hence at least
  // 24; further pages may add more.
  EXPECT_GE(stats.dialed + stats.reused, 24u);
  // The threads leave run() only once the guard is gone, so this comes before the joins.
  work.reset();
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace lumavane::cluster
