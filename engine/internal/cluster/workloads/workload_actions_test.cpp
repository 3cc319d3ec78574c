#include "cluster/workloads/workload_actions.hpp"

#include <string>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace lumavane::cluster::workloads {
namespace {

// A manager with no contexts: a request that got past the kind's own check
// would fail on the missing client instead.
TEST(WorkloadActions, AVerbTheKindDoesNotTakeIsRefusedBeforeAnyClusterCall) {
  const struct {
    const WorkloadKind& kind;
    Verb verb;
    const char* text;
  } cases[] = {
      {kDaemonSetKind, Verb::scale, "daemonsets cannot be asked to scale"},
      {kReplicaSetKind, Verb::restart, "replicasets cannot be asked to restart"},
      {kJobKind, Verb::restart, "jobs cannot be asked to restart"},
      // Cron job verbs of their own are not generic actions.
      {kCronJobKind, Verb::suspend, "cronjobs cannot be asked to suspend"},
  };
  boost::asio::io_context io;
  Manager manager("/nonexistent/lumavane-kubeconfig", io.get_executor());
  for (const auto& c : cases) {
    Status got;
    boost::asio::co_spawn(
        io, async_WorkloadAction(manager, CallContext::background(), c.kind, c.verb, {"ctx", "ns", "w", 1}),
        [&](std::exception_ptr e, Status s) {
          if (e) std::rethrow_exception(e);
          got = std::move(s);
        });
    io.restart();
    io.run();
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().text(), c.text);
  }
}

}  // namespace
}  // namespace lumavane::cluster::workloads
