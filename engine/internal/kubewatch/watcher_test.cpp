#include "kubewatch/watcher.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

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

struct KubeconfigWatcher : ::testing::Test {
  fs::path dir;
  fs::path log;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  std::thread runner;
  std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
  std::atomic<int> changes = 0;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kubewatch-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    log = dir.string() + ".log";
    logging::redirect_for_testing(log.string());
    source->data = dir;
    runner = std::thread([this] { io.run(); });
  }
  void TearDown() override {
    guard.reset();
    io.stop();
    runner.join();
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
};

TEST_F(KubeconfigWatcher, NamedFileBurstGivesOneReloadAndOtherFilesNone) {
  source->path = dir / "config";
  Watcher w(io.get_executor(), source, [this] { ++changes; });
  ASSERT_TRUE(w.Start().ok());
  write("other.yaml");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(source->reloads, 0);
  for (int i = 0; i < 5; ++i) {
    write("config");
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(source->reloads, 1);
  EXPECT_EQ(changes, 1);
  w.Stop();
  w.Stop();
  auto text = log_text();
  EXPECT_NE(text.find("Watching kubeconfig directory: " + dir.string()), std::string::npos);
  EXPECT_NE(text.find("Kubeconfig modified on disk, reloading..."), std::string::npos);
}

TEST_F(KubeconfigWatcher, DataDirectoryIgnoresBackupsAndEngineFiles) {
  Watcher w(io.get_executor(), source, [this] { ++changes; });
  ASSERT_TRUE(w.Start().ok());
  write("prod.yaml.bak");
  write("prod.backup.yaml");
  write("imported.kubeconfig");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(source->reloads, 0);
  write("prod.yaml");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(source->reloads, 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(KubeconfigWatcher, FailedReloadIsLoggedAndSendsNothing) {
  source->fail_reload = true;
  Watcher w(io.get_executor(), source, [this] { ++changes; });
  ASSERT_TRUE(w.Start().ok());
  write("prod.yaml");
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(source->reloads, 1);
  EXPECT_EQ(changes, 0);
  EXPECT_NE(log_text().find("Error reloading kubeconfig: open config: permission denied"), std::string::npos);
}

TEST_F(KubeconfigWatcher, MissingDirectoryIsSuccessWithoutWatchOrLogLine) {
  source->path = dir / "absent" / "config";
  Watcher w(io.get_executor(), source, [this] { ++changes; });
  EXPECT_TRUE(w.Start().ok());
  EXPECT_EQ(log_text().find("Watching"), std::string::npos);
}

TEST_F(KubeconfigWatcher, AfterStopChangesAreNotWatched) {
  Watcher w(io.get_executor(), source, [this] { ++changes; });
  ASSERT_TRUE(w.Start().ok());
  w.Stop();
  std::this_thread::sleep_for(50ms);
  write("prod.yaml");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(source->reloads, 0);
}

}  // namespace
}  // namespace lumavane::kubewatch
