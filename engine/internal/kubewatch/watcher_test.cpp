#include "kubewatch/watcher.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "logging/logger.hpp"

namespace lumavane::kubewatch {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct FakeSource : KubeconfigSource {
  std::optional<fs::path> path;
  fs::path data;
  std::atomic<int> reloads = 0;
  std::atomic<bool> fail_reload = false;
  std::optional<fs::path> config_path() const override { return path; }
  Result<fs::path> data_dir() const override { return data; }
  Status reload() override {
    ++reloads;
    if (fail_reload) return Error("open config: permission denied");
    return {};
  }
};

// Two threads run the loop, as the engine's pool of long-lived parts does:
// the watcher's work must hold together on its strand, whichever runs it.
struct KubeconfigWatcher : ::testing::Test {
  fs::path dir;
  fs::path log;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  asio::strand<asio::any_io_executor> strand{asio::any_io_executor(io.get_executor())};
  std::vector<std::thread> runners;
  std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
  std::atomic<int> changes = 0;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kubewatch-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    log = dir.string() + ".log";
    logging::redirect_for_testing(log.string());
    source->data = dir;
    for (int i = 0; i < 2; ++i) runners.emplace_back([this] { io.run(); });
  }
  void TearDown() override {
    guard.reset();
    io.stop();
    for (auto& r : runners) r.join();
    fs::remove_all(dir);
    fs::remove(log);
  }
  void write(const std::string& name) {
    std::ofstream(dir / (name + ".tmp")) << "apiVersion: v1\n";
    fs::rename(dir / (name + ".tmp"), dir / name);
  }
  std::string log_text() {
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits for `ready` to hold; returns at once when it does.
  template <class Check>
  static bool eventually(Check ready, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // Keeps the watcher's strand busy until the returned promise is set: file
  // events queue up meanwhile and no debounce window can end.
  std::promise<void> hold_loop() {
    std::promise<void> release;
    std::promise<void> holding;
    asio::post(strand, [gate = release.get_future(), &holding]() mutable {
      holding.set_value();
      gate.wait();
    });
    holding.get_future().wait();
    return release;
  }
  // Returns once everything posted to the watcher's strand before has run.
  void drain() {
    std::promise<void> done;
    asio::post(strand, [&done] { done.set_value(); });
    done.get_future().wait();
  }
};

// The inotify instances the process holds open.
std::size_t open_watches() {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec).string() == "anon_inode:inotify") ++n;
  }
  return n;
}

// Long enough for a reload that should not happen to show (the debounce delay is 300 ms).
constexpr auto settle = 600ms;

TEST_F(KubeconfigWatcher, NamedFileBurstGivesOneReloadAndOtherFilesNone) {
  source->path = dir / "config";
  Watcher w(strand, source, [this] { ++changes; });
  ASSERT_TRUE(w.Start().ok());
  write("other.yaml");
  std::this_thread::sleep_for(settle);
  EXPECT_EQ(source->reloads, 0);
  {
    auto release = hold_loop();
    for (int i = 0; i < 5; ++i) {
      write("config");
      std::this_thread::sleep_for(50ms);
    }
    release.set_value();
  }
  ASSERT_TRUE(eventually([&] { return changes >= 1; }));
  std::this_thread::sleep_for(settle);
  EXPECT_EQ(source->reloads, 1);
  EXPECT_EQ(changes, 1);
  w.Stop();
  w.Stop();
  auto text = log_text();
  EXPECT_NE(text.find("Watching kubeconfig directory: " + dir.string()), std::string::npos);
  EXPECT_NE(text.find("Kubeconfig modified on disk, reloading..."), std::string::npos);
}

TEST_F(KubeconfigWatcher, BareFileNameIsWatchedInTheCurrentDirectory) {
  const auto cwd = fs::current_path();
  fs::current_path(dir);
  source->path = "kc.yaml";
  Watcher w(strand, source, [this] { ++changes; });
  const auto started = w.Start();
  fs::current_path(cwd);
  ASSERT_TRUE(started.ok());
  write("kc.yaml");
  EXPECT_TRUE(eventually([&] { return changes >= 1; }));
  EXPECT_EQ(source->reloads, 1);
  w.Stop();
  EXPECT_NE(log_text().find("Watching kubeconfig directory: .\n"), std::string::npos) << log_text();
}

TEST_F(KubeconfigWatcher, DataDirectoryIgnoresBackupsAndEngineFiles) {
  Watcher w(strand, source, [this] { ++changes; });
  ASSERT_TRUE(w.Start().ok());
  write("prod.yaml.bak");
  write("prod.backup.yaml");
  write("imported.kubeconfig");
  std::this_thread::sleep_for(settle);
  EXPECT_EQ(source->reloads, 0);
  write("prod.yaml");
  ASSERT_TRUE(eventually([&] { return changes >= 1; }));
  std::this_thread::sleep_for(settle);
  EXPECT_EQ(source->reloads, 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(KubeconfigWatcher, FailedReloadIsLoggedAndSendsNothing) {
  source->fail_reload = true;
  Watcher w(strand, source, [this] { ++changes; });
  ASSERT_TRUE(w.Start().ok());
  write("prod.yaml");
  ASSERT_TRUE(eventually([&] {
    return log_text().find("Error reloading kubeconfig: open config: permission denied") != std::string::npos;
  }));
  std::this_thread::sleep_for(settle);
  EXPECT_EQ(source->reloads, 1);
  EXPECT_EQ(changes, 0);
}

TEST_F(KubeconfigWatcher, MissingDirectoryIsSuccessWithoutWatchOrLogLine) {
  source->path = dir / "absent" / "config";
  Watcher w(strand, source, [this] { ++changes; });
  EXPECT_TRUE(w.Start().ok());
  EXPECT_EQ(log_text().find("Watching"), std::string::npos);
}

TEST_F(KubeconfigWatcher, AfterStopChangesAreNotWatched) {
  Watcher w(strand, source, [this] { ++changes; });
  ASSERT_TRUE(w.Start().ok());
  w.Stop();
  drain();  // Stop ends the loop on its strand
  write("prod.yaml");
  std::this_thread::sleep_for(settle);
  EXPECT_EQ(source->reloads, 0);
}

// Stop lands while the loop is busy with events or has just read some: the
// loop still ends and closes its watch, and nothing else closes it.
TEST_F(KubeconfigWatcher, StopsAmidEventsCloseEveryWatch) {
  const auto before = open_watches();
  for (int i = 0; i < 20; ++i) {
    Watcher w(strand, source, [this] { ++changes; });
    ASSERT_TRUE(w.Start().ok());
    write("prod.yaml");
    if (i % 2) std::this_thread::sleep_for(1ms);
    w.Stop();
  }
  EXPECT_TRUE(eventually([&] { return open_watches() == before; }))
      << open_watches() << " open, " << before << " before";
}

}  // namespace
}  // namespace lumavane::kubewatch
