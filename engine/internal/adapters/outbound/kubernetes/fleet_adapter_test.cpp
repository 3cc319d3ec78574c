// The fleet's reader over a real manager with unreachable clusters, and the
// figures it takes from an overview.

#include "adapters/outbound/kubernetes/fleet_adapter.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "cluster/manager.hpp"
#include "cluster/summary/overview_result.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::kubernetes {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using cluster::testing::kubeconfig_text;

// The store file names "zeta" first, makes it current and gives it a namespace; "alpha" has none.
// File order and name order thus differ, which lets the list test see the sorting.
class FleetAdapterTest : public cluster::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    put_store_file(
        "a.kubeconfig",
        kubeconfig_text({{"zeta", "https://127.0.0.1:1", "", "", "team-z"}, {"alpha", "https://127.0.0.1:1"}}, "zeta"));
    auto m = cluster::NewManager("", io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
    adapter_ = NewFleetAdapter(*manager_);
  }
  template <class T>
  T run(asio::awaitable<T> op) {
    return test_cluster::run_to_end(io_, std::move(op));
  }

  // Declared first and so destroyed last, after the adapter and the manager that was built on its
  // executor.
  asio::io_context io_;
  std::unique_ptr<cluster::Manager> manager_;
  std::shared_ptr<FleetAdapter> adapter_;
};

TEST_F(FleetAdapterTest, ContextsByNameWithoutUserAndNamespace) {
  auto r = run(adapter_->async_ListContexts(CallContext::background()));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 2u);
  auto alpha = (*r)[0];
  // Both reach the same address with the same (no) authority: one cluster.
  EXPECT_FALSE(alpha.ClusterIdentity.empty());
  EXPECT_EQ(alpha.ClusterIdentity, (*r)[1].ClusterIdentity);
  // The identity's value is not fixed by this test, so it is cleared to let the whole struct be
  // compared.
  alpha.ClusterIdentity.clear();
  // No config path is expected, since the fleet's list does not carry it.
  EXPECT_EQ(alpha, (shared::ClusterContext{"alpha", "alpha-cluster", "https://127.0.0.1:1", "", "", false, "generic",
                                           "token"}));
  // Written first in the file, listed second: the order is by name.
  EXPECT_EQ((*r)[1].Name, "zeta");
  EXPECT_TRUE((*r)[1].IsCurrent);
  // The file gives "zeta" the namespace "team-z", so an empty one shows that the adapter leaves it
  // out.
  EXPECT_EQ((*r)[1].Namespace, "");
}

TEST_F(FleetAdapterTest, AnUnreachableClusterIsTheOverviewsError) {
  auto r = run(adapter_->async_ReadOverview(CallContext::with_timeout(10s), "alpha"));
  ASSERT_FALSE(r.ok());
  // Searched for and not compared whole, because the rest of the text depends on how the
  // connection failed.
  EXPECT_NE(r.error().text().find("failed to list nodes"), std::string::npos) << r.error().text();
}

TEST(FleetOverviewOf, CopiesTheFiguresAndCountsDegradedControllersAndWarnings) {
  cluster::summary::ClusterOverviewResult o;
  o.totalNodes = 4;
  o.readyNodes = 3;
  o.totalPods = 9;
  o.runningPods = 6;
  o.pendingPods = 2;
  o.failedPods = 1;
  o.unhealthyPods = 2;
  // The expected overview has no figure for this, nor for the jobs total set below; a mix-up with
  // either would break the comparison.
  o.succeededPods = 5;
  o.totalCpuCores = 16.5;
  o.cpuPercent = 40;
  o.cpuUsagePercent = 12;
  o.totalMemoryGiB = 62.8;
  o.memoryPercent = 55;
  o.memoryUsagePercent = 31;
  o.hasMetrics = true;
  // Six different values, so that two kinds swapped in the positional breakdown cannot go
  // unnoticed.
  o.workloads.deployments.degraded = 1;
  o.workloads.replicaSets.degraded = 2;
  o.workloads.statefulSets.degraded = 3;
  o.workloads.daemonSets.degraded = 4;
  o.workloads.jobs.degraded = 5;
  o.workloads.cronJobs.degraded = 6;
  o.workloads.jobs.total = 50;
  // More events counted than listed, 17 against 10: the count must win over the length of the
  // list.
  o.warningEventCount = 17;
  o.warningEvents.resize(10);
  // Of each part only the name is expected back, in the same order: "nodes", then "jobs".
  o.unread = {{"nodes", "K8S_FORBIDDEN", "nodes is forbidden"}, {"jobs", "TIMEOUT", "deadline"}};

  domain::fleet::Overview want;
  want.TotalNodes = 4;
  want.ReadyNodes = 3;
  want.TotalPods = 9;
  want.RunningPods = 6;
  want.PendingPods = 2;
  want.FailedPods = 1;
  want.UnhealthyPods = 2;
  want.DegradedWorkloadsByKind = {1, 2, 3, 4, 5, 6};
  want.WarningCount = 17;
  want.TotalCPUCores = 16.5;
  want.CPUPercent = 40;
  want.CPUUsagePercent = 12;
  want.TotalMemoryGiB = 62.8;
  want.MemoryPercent = 55;
  want.MemoryUsagePercent = 31;
  want.HasMetrics = true;
  want.Unread = {"nodes", "jobs"};
  EXPECT_EQ(FleetOverviewOf(o), want);

  // No count, but three warnings listed.
  o.warningEventCount = 0;
  o.warningEvents.resize(3);
  EXPECT_EQ(FleetOverviewOf(o).WarningCount, 3);
}

}  // namespace
}  // namespace lumavane::kubernetes
