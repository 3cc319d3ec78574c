// The contexts repository over a real manager with an unreachable cluster.

#include "adapters/outbound/kubernetes/contexts_adapter.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "domain/shared/errors.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::kubernetes {
namespace {

namespace asio = boost::asio;
using cluster::testing::kubeconfig_text;

// Each test gets a store file with two contexts, "team" (current, with a namespace) and "plain"
// (without one), and drives one operation at a time to its end on its own io_context.
class ContextsAdapterTest : public cluster::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // Port 1 on the loopback address refuses at once.
    put_store_file(
        "a.kubeconfig",
        kubeconfig_text({{"team", "https://127.0.0.1:1", "", "", "team-a"}, {"plain", "https://127.0.0.1:1"}}, "team"));
    auto m = cluster::NewManager("", io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
    adapter_ = NewContextsAdapter(*manager_);
  }
  template <class T>
  T run(asio::awaitable<T> op) {
    return test_cluster::run_to_end(io_, std::move(op));
  }

  // Declared first and so destroyed last: the manager is built on this io_context's executor, and
  // the adapter points to the manager, so they must go in reverse order.
  asio::io_context io_;
  std::unique_ptr<cluster::Manager> manager_;
  std::shared_ptr<ContextsAdapter> adapter_;
};

TEST_F(ContextsAdapterTest, ListCopiesEverySummaryInOrder) {
  auto r = run(adapter_->async_List(CallContext::background()));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->CurrentContext, "team");
  EXPECT_EQ(r->ConfigPath, "");
  ASSERT_EQ(r->Contexts.size(), 2u);
  // The file names "team" first, yet "plain" is expected first, and its missing namespace reads as
  // "default".
  EXPECT_EQ(r->Contexts[0],
            (shared::ClusterContext{"plain", "plain-cluster", "https://127.0.0.1:1", "plain-user", "default", false,
                                    "generic", "token", (store() / "a.kubeconfig").string()}));
  EXPECT_EQ(r->Contexts[1].Name, "team");
  EXPECT_TRUE(r->Contexts[1].IsCurrent);
  EXPECT_EQ(r->Contexts[1].Namespace, "team-a");
}

TEST_F(ContextsAdapterTest, NamespacesFallBackToTheContextsOwnAndSayWhy) {
  // The empty name means the current context, "team", so it must give the same namespace as that
  // name does; "plain" has none of its own and gets "default".
  const struct {
    const char* name;
    std::vector<std::string> names;
  } cases[] = {{"", {"team-a"}}, {"team", {"team-a"}}, {"plain", {"default"}}};
  for (const auto& c : cases) {
    auto r = run(adapter_->async_ListNamespaces(CallContext::with_timeout(std::chrono::seconds(3)), c.name));
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text();
    EXPECT_EQ(r->Names, c.names) << c.name;
    // rfind from position 0 matches only at the start, so the prefix is fixed while the
    // connection's own error text stays open.
    EXPECT_EQ(r->FallbackReason.rfind("failed to list namespaces: ", 0), 0u) << c.name << ": " << r->FallbackReason;
  }
  // An unknown name must fail and not get the "default" fallback, which would make it look like a
  // context that exists.
  auto unknown = run(adapter_->async_ListNamespaces(CallContext::with_timeout(std::chrono::seconds(3)), "nope"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().text(), "context 'nope' does not exist in kubeconfig");
  ASSERT_TRUE(shared::KindOf(unknown.error()));
  EXPECT_EQ(*shared::KindOf(unknown.error()), shared::kind::not_found);
}

TEST_F(ContextsAdapterTest, SwitchPassesTheManagersResultAndError) {
  auto ok = run(adapter_->async_Switch(CallContext::background(), "plain"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->ActiveContext, "plain");
  EXPECT_TRUE(ok->Context.IsCurrent);
  EXPECT_EQ(ok->Status, "ready");
  EXPECT_EQ(manager_->GetCurrentContext(), "plain");
  // Names differ by case: "Plain" is not the "plain" switched to above.
  auto missing = run(adapter_->async_Switch(CallContext::background(), "Plain"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "context 'Plain' does not exist in kubeconfig");
}

}  // namespace
}  // namespace lumavane::kubernetes
