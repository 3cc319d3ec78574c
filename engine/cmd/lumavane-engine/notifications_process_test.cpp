// The watchers in the engine process without a cluster: what starts with no
// context or with a missing kubeconfig directory, and a shutdown that does
// not wait for a watch task sleeping between retries.

#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "testing/notification_session.hpp"

namespace lumavane::engine {
namespace {

using namespace std::chrono_literals;
using testing::NotificationSession;

template <class Check>
bool eventually(Check ready, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return ready();
}

bool exited_with(std::optional<int> status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

TEST(WatchersInTheEngine, WithoutAContextNoWatchRunsAndTheDataDirectoryIsWatched) {
  NotificationSession engine({});
  ASSERT_TRUE(engine.handshake());
  engine.process().close_stdin();
  ASSERT_TRUE(exited_with(engine.process().wait(60s), 0));
  const auto log = engine.process().log();
  EXPECT_EQ(log.find("[resource-watcher] "), std::string::npos) << log;
  EXPECT_NE(log.find("Watching kubeconfig directory: " + engine.home() + "/.lumavane/clusters"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Warning: unable to start kubeconfig watcher"), std::string::npos) << log;
}

TEST(WatchersInTheEngine, KubeconfigInAMissingDirectoryIsNotWatched) {
  NotificationSession engine({"--kubeconfig", "/nonexistent-lumavane-dir/config"});
  ASSERT_TRUE(engine.handshake());
  engine.process().close_stdin();
  ASSERT_TRUE(exited_with(engine.process().wait(60s), 0));
  const auto log = engine.process().log();
  EXPECT_EQ(log.find("Watching kubeconfig directory"), std::string::npos) << log;
  EXPECT_EQ(log.find("kubeconfig watcher"), std::string::npos) << log;
}

TEST(WatchersInTheEngine, ShutdownDoesNotWaitForARetrySleep) {
  const auto config =
      (std::filesystem::temp_directory_path() / ("notify-unreachable-" + std::to_string(::getpid()) + ".yaml"))
          .string();
  // Port 1 on the loopback: every watch is refused at once.
  std::ofstream(config) << "apiVersion: v1\nkind: Config\nclusters:\n- name: gone\n  cluster:\n    server: "
                           "http://127.0.0.1:1\ncontexts:\n- name: gone\n  context:\n    cluster: gone\n    user: u\n"
                           "users:\n- name: u\n  user: {}\ncurrent-context: gone\n";
  NotificationSession engine({"--kubeconfig", config});
  ASSERT_TRUE(engine.handshake());
  // Retries wait 1, 2, 4, then 8 s: the end comes early in the 8 s sleep,
  // leaving a slow machine seconds to shut the engine down.
  ASSERT_TRUE(eventually([&] { return engine.process().log().find("(retrying in 8s)") != std::string::npos; }, 60s))
      << engine.process().log();
  engine.process().close_stdin();
  EXPECT_TRUE(exited_with(engine.process().wait(60s), 0));
  const auto log = engine.process().log();
  EXPECT_NE(log.find("Starting live Pod watch stream for context 'gone'..."), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to list pods for the Pod watch: "), std::string::npos) << log;
  EXPECT_NE(log.find("(retrying in 1s)"), std::string::npos) << log;
  // Still asleep when the engine ended: it never got to notice the stop.
  EXPECT_EQ(log.find("Pod watch stream stopped"), std::string::npos) << log;
  std::filesystem::remove(config);
}

}  // namespace
}  // namespace lumavane::engine
