// An exec credential plugin does not outlive the engine that started it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/notification_session.hpp"

namespace lumavane::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::NotificationSession;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Running, and not a zombie waiting for a parent that does not reap it.
bool alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto state = stat.rfind(") ");
  return state != std::string::npos && stat.substr(state + 2, 1) != "Z";
}

template <class Check>
bool eventually(Check ready, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(PluginLifetime, APluginWaitingForALoginEndsWithTheEngine) {
  const struct {
    int signal;
    bool its_children_too;  // a killed engine can only take its own children along
  } cases[] = {{SIGKILL, false}, {SIGTERM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const fs::path dir =
        fs::temp_directory_path() / ("plugin-lifetime-" + std::to_string(::getpid()) + "-" + std::to_string(c.signal));
    fs::create_directories(dir);
    // Stands for a plugin that waits for a login in a helper it started.
    const fs::path plugin = dir / "plugin";
    std::ofstream(plugin) << "#!/bin/sh\nsleep 300 &\necho $! > '" << (dir / "child").string() << "'\necho $$ > '"
                          << (dir / "pid").string() << "'\nwait\n";
    fs::permissions(plugin, fs::perms(0755));
    const fs::path config = dir / "config";
    // The context's watch asks the plugin for a credential as soon as the engine starts.
    std::ofstream(config) << "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n    server: "
                             "https://127.0.0.1:1\ncontexts:\n- name: c\n  context:\n    cluster: c\n    user: u\n"
                             "users:\n- name: u\n  user:\n    exec:\n      apiVersion: "
                             "client.authentication.k8s.io/v1\n      command: "
                          << plugin.string() << "\n      interactiveMode: Never\ncurrent-context: c\n";

    NotificationSession engine({"--kubeconfig", config.string()});
    ASSERT_TRUE(engine.handshake());
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "pid") && !read_file(dir / "pid").empty(); }, 60s))
        << engine.process().log();
    const pid_t pid = std::stoi(read_file(dir / "pid"));
    const pid_t child = std::stoi(read_file(dir / "child"));
    ASSERT_TRUE(alive(pid));

    engine.process().signal(c.signal);
    ASSERT_TRUE(engine.process().wait(60s).has_value());
    EXPECT_TRUE(eventually([&] { return !alive(pid); }, 20s)) << "the plugin outlived the engine";
    if (c.its_children_too) {
      EXPECT_TRUE(eventually([&] { return !alive(child); }, 20s)) << "the plugin's child outlived the engine";
    }
    if (alive(child)) ::kill(child, SIGKILL);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace lumavane::engine
