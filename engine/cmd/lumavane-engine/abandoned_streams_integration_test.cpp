// Terminals and followed logs whose client goes away without a word, against
// the local test cluster through the engine binary: the remote shell ends
// (KWOK runs it on this machine, so its process can be watched), the engine
// gives back every descriptor, and it still ends in order afterwards.

#include <gtest/gtest.h>

#include "cluster/testing/store_fixture.hpp"
#include "support/cluster_env.hpp"
#include "testing/engine_session.hpp"
#include "testing/stream_clients.hpp"

namespace lumavane::engine {
namespace {

using namespace std::chrono_literals;
using test_cluster::ClusterEnv;
using testing::descriptors_of;
using testing::FollowedLog;
using testing::Leave;
using testing::name_of;
using testing::process_runs;
using testing::Terminal;
using workloads_it::eventually;
using workloads_it::shell_quote;

// A kubectl call of the set-up: its exit status.
int run(const std::string& command) { return test_cluster::patiently(command + " >/dev/null 2>&1").status; }

class AbandonedStreams : public cluster::testing::TempHome {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    TempHome::SetUp();
    // One namespace a test: the last test's may still be going away.
    static int tests = 0;
    ns_ = "lv-abandon-" + std::to_string(::getpid()) + "-" + std::to_string(++tests);
    const auto failed = ClusterEnv::get().create_namespace(ns_);
    ASSERT_TRUE(failed.empty()) << failed;
    kubectl_ = "kubectl --kubeconfig " + shell_quote(ClusterEnv::get().kubeconfig_admin()) + " ";
    ASSERT_EQ(run("printf '%s' " +
                  shell_quote("apiVersion: v1\nkind: Pod\nmetadata: {name: shell}\nspec:\n  containers: [{name: app, "
                              "image: registry.example/app:1}]\n") +
                  " | " + kubectl_ + "-n " + ns_ + " apply -f -"),
              0);
    ASSERT_EQ(run(kubectl_ + "-n " + ns_ + " wait --for=condition=Ready --timeout=60s pod/shell"), 0);
    const auto problem = engine_.start(LUMAVANE_ENGINE_BINARY, ClusterEnv::get().kubeconfig_admin());
    ASSERT_TRUE(problem.empty()) << problem;
  }

  void TearDown() override {
    // The orderly end, after whatever the test left behind.
    const auto failure = engine_.end();
    EXPECT_TRUE(failure.empty()) << failure;
    if (!ns_.empty()) run(kubectl_ + "delete namespace " + ns_ + " --wait=false");
    TempHome::TearDown();
  }

  std::string exec_target() const { return engine_.exec_target(ns_, "shell", "app"); }
  std::string logs_target() const { return engine_.logs_target(ns_, "shell", "app"); }
  int engine_pid() { return engine_.process().pid(); }

  // The engine's descriptors once the streams of the test's start are gone:
  // the first stream opens the connections the engine keeps for later.
  std::size_t settled_descriptors() {
    Terminal warm(engine_.port(), exec_target());
    EXPECT_TRUE(warm.open());
    const int pid = warm.shell_pid();
    warm.leave(Leave::close_frame);
    EXPECT_TRUE(eventually([&] { return !process_runs(pid); }));
    std::size_t settled = descriptors_of(engine_pid());
    // Let anything the warm-up left closing close.
    eventually([&] { return descriptors_of(engine_pid()) < settled; }, 1s);
    return descriptors_of(engine_pid());
  }

  std::string ns_;
  std::string kubectl_;
  testing::AdminEngine engine_;
};

TEST_F(AbandonedStreams, ATerminalLeftInAnyWayEndsItsShellAndGivesBackItsDescriptors) {
  const auto baseline = settled_descriptors();
  for (Leave leave : {Leave::close_frame, Leave::fin, Leave::reset}) {
    std::vector<int> shells;
    for (int i = 0; i < 3; ++i) {
      Terminal t(engine_.port(), exec_target());
      ASSERT_TRUE(t.open()) << name_of(leave);
      const int pid = t.shell_pid();
      ASSERT_GT(pid, 0) << name_of(leave) << ": " << t.output() << "\nengine log:\n" << engine_.process().log();
      shells.push_back(pid);
      t.leave(leave);
    }
    for (int pid : shells) {
      EXPECT_TRUE(eventually([&] { return !process_runs(pid); })) << name_of(leave) << ": shell " << pid << " runs on";
    }
    EXPECT_TRUE(eventually([&] { return descriptors_of(engine_pid()) <= baseline; }))
        << name_of(leave) << ": " << descriptors_of(engine_pid()) << " descriptors, " << baseline << " before";
  }
}

TEST_F(AbandonedStreams, AFollowedLogLeftInAnyWayGivesBackItsDescriptors) {
  const auto baseline = settled_descriptors();
  for (Leave leave : {Leave::fin, Leave::reset}) {
    for (int i = 0; i < 3; ++i) {
      FollowedLog log(engine_.port(), logs_target());
      ASSERT_TRUE(log.open()) << name_of(leave) << ": " << log.seen();
      log.leave(leave);
    }
    EXPECT_TRUE(eventually([&] { return descriptors_of(engine_pid()) <= baseline; }))
        << name_of(leave) << ": " << descriptors_of(engine_pid()) << " descriptors, " << baseline << " before";
  }
}

// The engine ends in order while terminals and followed logs are still open.
TEST_F(AbandonedStreams, TheEngineEndsInOrderWithStreamsStillOpen) {
  std::vector<std::unique_ptr<Terminal>> terminals;
  std::vector<int> shells;
  for (int i = 0; i < 4; ++i) {
    terminals.push_back(std::make_unique<Terminal>(engine_.port(), exec_target()));
    ASSERT_TRUE(terminals.back()->open());
    shells.push_back(terminals.back()->shell_pid());
  }
  FollowedLog log(engine_.port(), logs_target());
  ASSERT_TRUE(log.open()) << log.seen();
  terminals[0]->leave(Leave::fin);
  terminals[1]->leave(Leave::reset);
  const auto failure = engine_.end();
  ASSERT_TRUE(failure.empty()) << failure;
  // The shells end with the engine.
  for (int pid : shells) EXPECT_TRUE(eventually([&] { return !process_runs(pid); })) << "shell " << pid;
}

}  // namespace
}  // namespace lumavane::engine
