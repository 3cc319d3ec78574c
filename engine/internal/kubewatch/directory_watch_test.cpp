#include "kubewatch/directory_watch.hpp"

#include <sys/inotify.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace lumavane::kubewatch {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::byte> record(uint32_t mask, std::string name, std::size_t padded_len) {
  inotify_event ev{};
  ev.wd = 1;
  ev.mask = mask;
  ev.len = static_cast<uint32_t>(padded_len);
  std::vector<std::byte> out(sizeof ev + padded_len);
  std::memcpy(out.data(), &ev, sizeof ev);
  std::memcpy(out.data() + sizeof ev, name.data(), name.size());
  return out;
}

TEST(ParseInotifyEvents, RecordsWithPaddedNamesAndFlags) {
  std::vector<std::byte> bytes;
  for (auto& r : {record(IN_MODIFY, "config", 16), record(IN_MOVED_TO, "prod.yaml", 16), record(IN_Q_OVERFLOW, "", 0),
                  record(IN_IGNORED, "", 0)})
    bytes.insert(bytes.end(), r.begin(), r.end());
  auto batch = parse_inotify_events(bytes);
  EXPECT_EQ(batch.names, (std::vector<std::string>{"config", "prod.yaml"}));
  EXPECT_TRUE(batch.overflow);
  EXPECT_TRUE(batch.watch_gone);
}

TEST(ParseInotifyEvents, TruncatedTailIsIgnored) {
  auto bytes = record(IN_MODIFY, "config", 16);
  auto tail = record(IN_MODIFY, "other", 16);
  bytes.insert(bytes.end(), tail.begin(), tail.begin() + 20);
  auto batch = parse_inotify_events(bytes);
  EXPECT_EQ(batch.names, (std::vector<std::string>{"config"}));
  EXPECT_FALSE(batch.overflow);
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "dirwatch-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(DirectoryWatch, MissingDirectoryIsAnError) {
  asio::io_context io;
  auto w = DirectoryWatch::open(io.get_executor(), "/nonexistent/dir/for/watch");
  ASSERT_FALSE(w.ok());
  EXPECT_NE(w.error().text().find("/nonexistent/dir/for/watch"), std::string::npos);
}

TEST(DirectoryWatch, ReportsWriteRenameAndRemoveButNotSubdirectoryContents) {
  TempDir dir;
  fs::create_directory(dir.path / "sub");
  asio::io_context io;
  auto w = DirectoryWatch::open(io.get_executor(), dir.path);
  ASSERT_TRUE(w.ok()) << w.error().text();
  auto watch = std::move(*w);

  std::ofstream(dir.path / "sub" / "deep.yaml") << "x";  // not recursive
  std::ofstream(dir.path / "config.tmp") << "a";
  fs::rename(dir.path / "config.tmp", dir.path / "config");
  fs::permissions(dir.path / "config", fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(dir.path / "config");

  std::set<std::string> names;
  bool ended = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        while (!names.contains("config") || names.size() < 2) {
          auto batch = co_await watch->async_next();
          if (!batch.ok()) break;
          names.insert(batch->names.begin(), batch->names.end());
        }
        // stop() ends a pending read with an error, and every later one.
        asio::steady_timer t(io, 10ms);
        t.async_wait([&](auto) { watch->stop(); });
        auto after = co_await watch->async_next();
        std::ofstream(dir.path / "late") << "x";
        auto later = co_await watch->async_next();
        ended = !after.ok() && !later.ok();
        watch->close();
      },
      asio::detached);
  io.run_for(60s);
  EXPECT_TRUE(names.contains("config.tmp"));
  EXPECT_TRUE(names.contains("config"));
  EXPECT_FALSE(names.contains("deep.yaml"));
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace lumavane::kubewatch
