// A kubeconfig import killed while the store writes its file, and the next
// engine on the same data directory.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "kube/kubeconfig/write.hpp"
#include "testing/engine_process.hpp"
#include "testing/scoped_home.hpp"

namespace lumavane::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::EngineProcess;
using testing::ScopedHome;

constexpr auto patience = 60s;

std::vector<std::string> leftovers(const fs::path& store) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(store, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    auto name = it->path().filename().string();
    if (kube::kubeconfig::is_write_leftover(name)) out.push_back(name);
  }
  return out;
}

// A valid kubeconfig of about `bytes` bytes: one user with a long token.
std::string big_kubeconfig(std::size_t bytes) {
  return "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n    server: https://192.0.2.1:6443\n"
         "users:\n- name: u\n  user:\n    token: " +
         std::string(bytes, 'a') +
         "\ncontexts:\n- name: big\n  context:\n    cluster: c\n    user: u\ncurrent-context: big\n";
}

// Waits for the store to create a temporary file, or for the engine to
// answer first; true when a temporary file appeared.
bool wait_for_temporary_file(int inotify, EngineProcess& engine) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until) {
    pollfd watch{inotify, POLLIN, 0};
    if (::poll(&watch, 1, 5) > 0) {
      alignas(inotify_event) char buf[4096];
      const ssize_t n = ::read(inotify, buf, sizeof buf);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
        if (event->len > 0 && kube::kubeconfig::is_write_leftover(event->name)) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (engine.read_line(0ms)) return false;
  }
  return false;
}

TEST(StoreLeftovers, ARestartedEngineRemovesTheFileOfAnImportKilledMidWrite) {
  ScopedHome home;
  ASSERT_FALSE(home.dir().empty());
  fs::create_directories(home.store());
  const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(inotify, 0);
  ASSERT_GE(::inotify_add_watch(inotify, home.store().c_str(), IN_CREATE), 0);

  // A fast machine may finish a small write before the kill lands; each
  // attempt writes a larger file.
  bool killed_mid_write = false;
  for (std::size_t bytes = 2 << 20; bytes <= (16u << 20) && !killed_mid_write; bytes *= 2) {
    const auto source = home.dir() / "big.kubeconfig";
    std::ofstream(source) << big_kubeconfig(bytes);
    EngineProcess engine({LUMAVANE_ENGINE_BINARY, {}, false});
    engine.send(R"({"jsonrpc":"2.0","id":1,"method":"clusters.importKubeconfig","params":{"filePath":")" +
                source.string() + R"(","name":"big-value"}})" + "\n");
    killed_mid_write = wait_for_temporary_file(inotify, engine);
    engine.signal(SIGKILL);
    engine.wait(patience);
    if (killed_mid_write) killed_mid_write = !leftovers(home.store()).empty();
  }
  ::close(inotify);
  ASSERT_TRUE(killed_mid_write) << "no import was killed while its file was being written";

  EngineProcess restarted({LUMAVANE_ENGINE_BINARY, {}, false});
  restarted.send(R"({"jsonrpc":"2.0","id":2,"method":"clusters.listContexts"})"
                 "\n");
  ASSERT_TRUE(restarted.read_line(patience));
  EXPECT_EQ(leftovers(home.store()), std::vector<std::string>{});
  restarted.close_stdin();
  restarted.wait(patience);
}

}  // namespace
}  // namespace lumavane::engine
