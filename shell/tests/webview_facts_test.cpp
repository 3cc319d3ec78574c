// Pins what the window's webview does for the page, in the real program built
// with a test page: the page's origin, its requests to the engine's loopback
// server (fetch, EventSource, WebSocket) and their Origin header, the policy
// sent with the page (hashed inline scripts only, no eval, no localhost),
// the commands the page can call, and local storage kept across runs; and
// what is refused to a page that tries to leave, to open windows, and to call
// commands from frames that are not of its origin.
//   webview_facts_test <lumavane_facts> <fake_engine> <lumavane_guard>

#include "desktop_probe.hpp"
#include "loopback_server.hpp"

#include <gtest/gtest.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace lumavane::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

std::string program, engine, guard_program;

std::string text(const json::object& report, const char* key) {
  const auto* value = report.if_contains(key);
  if (!value) return "(missing)";
  return value->is_string() ? std::string(value->get_string()) : json::serialize(*value);
}

// Whether a file under `dir` holds `value`, in the UTF-16 of local storage
// or in UTF-8: on disk, where the program's next start reads it.
bool stored_under(const fs::path& dir, const std::string& value) {
  std::string utf16;
  for (char c : value) utf16 += std::string{c, '\0'};
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.find(utf16) != std::string::npos || bytes.find(value) != std::string::npos) return true;
  }
  return false;
}

TEST(WebviewFacts, PageOriginRequestsPolicyCommandsAndStorage) {
  LoopbackServer server;
  const fs::path home = fs::temp_directory_path() / ("lumavane-facts-" + std::to_string(::getpid()));
  const std::map<std::string, std::string> env{{"LUMAVANE_ENGINE_BIN", engine},
                                               {"FAKE_ENGINE_STREAM_PORT", std::to_string(server.port())},
                                               {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                               {"XDG_DATA_HOME", (home / "data").string()},
                                               {"XDG_CACHE_HOME", (home / "cache").string()}};

  pid_t pid = start_program(program, env);
  ASSERT_GT(pid, 0);
  auto first = server.wait_for_report(60s);
  // Local storage is written a while after the page stored its token.
  const bool on_disk = first && eventually([&] { return stored_under(home / "data", text(*first, "storedNow")); }, 60s);
  EXPECT_EQ(stop_program(pid, 30s), 0);
  ASSERT_TRUE(first) << "the page never reported";
  const json::object& report = *first;
  SCOPED_TRACE(json::serialize(report));
  EXPECT_TRUE(on_disk) << "local storage never reached " << (home / "data");

  EXPECT_EQ(text(report, "origin"), "lumavane://localhost");
  EXPECT_EQ(text(report, "ping"), "pong");
  EXPECT_EQ(text(report, "handshake"), "(missing)");
  EXPECT_EQ(text(report, "rejection"), R"({"code":-32601,"message":"Method 'nope.method' not found"})");
  EXPECT_EQ(text(report, "storeCommand"), "command plugin:store|get not found");
  EXPECT_EQ(text(report, "longAnswers"), "1:true,2:true");
  EXPECT_EQ(text(report, "guessedAnswer"), "no answer");
  EXPECT_EQ(text(report, "fetch"), "fetch says hi");
  EXPECT_EQ(text(report, "sse"), "event says hi");
  EXPECT_EQ(text(report, "ws"), "socket says hi");
  EXPECT_EQ(text(report, "localhost"), "blocked");
  EXPECT_EQ(text(report, "hashedRan"), "true");
  EXPECT_EQ(text(report, "unhashedRan"), "false");
  EXPECT_EQ(text(report, "eval"), "blocked");
  EXPECT_EQ(text(report, "storedBefore"), "null");

  const auto origins = server.origins();
  for (const char* path : {"/fetch", "/events", "/ws", "/report"}) {
    ASSERT_TRUE(origins.count(path)) << path;
    EXPECT_EQ(origins.at(path), "lumavane://localhost") << path;
  }
  EXPECT_EQ(origins.count("/blocked"), 0u);

  // A second run of the program finds what the first one stored.
  pid = start_program(program, env);
  ASSERT_GT(pid, 0);
  auto second = server.wait_for_report(60s);
  EXPECT_EQ(stop_program(pid, 30s), 0);
  ASSERT_TRUE(second);
  EXPECT_EQ(text(*second, "storedBefore"), text(report, "storedNow"));
  fs::remove_all(home);
}

TEST(WebviewFacts, OtherOriginsNewWindowsAndForeignFramesAreRefused) {
  LoopbackServer server;
  const fs::path home = fs::temp_directory_path() / ("lumavane-guard-" + std::to_string(::getpid()));
  const pid_t pid = start_program(guard_program, {{"LUMAVANE_ENGINE_BIN", engine},
                                                  {"FAKE_ENGINE_STREAM_PORT", std::to_string(server.port())},
                                                  {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                                  {"XDG_DATA_HOME", (home / "data").string()},
                                                  {"XDG_CACHE_HOME", (home / "cache").string()}});
  ASSERT_GT(pid, 0);
  const auto report = server.wait_for_report(60s);
  // Sent a while after the page tried to leave for the loopback server's origin.
  const auto stayed = server.wait_for_report(60s);
  EXPECT_EQ(stop_program(pid, 30s), 0);
  fs::remove_all(home);
  ASSERT_TRUE(report) << "the page never reported";
  SCOPED_TRACE(json::serialize(*report));

  struct FrameCase {
    const char* frame;
    const char* origin;
    const char* bridge;
  };
  const FrameCase frames[] = {
      {"ownFrame", "lumavane://localhost", "answered pong"},
      // The page's own file, in a sandbox that gives it an origin of its own.
      {"sandboxedFrame", "null", "refused commands are not available to this page"},
  };
  for (const auto& c : frames) {
    SCOPED_TRACE(c.frame);
    const auto* seen = report->if_contains(c.frame);
    ASSERT_TRUE(seen && seen->is_object());
    EXPECT_EQ(text(seen->get_object(), "origin"), c.origin);
    EXPECT_EQ(text(seen->get_object(), "bridge"), c.bridge);
    // No page script reaches the channel itself, so none can claim another origin.
    EXPECT_EQ(text(seen->get_object(), "direct"), "no channel");
  }
  EXPECT_EQ(text(*report, "opened"), "null");

  ASSERT_TRUE(stayed) << "the page went away";
  EXPECT_EQ(text(*stayed, "stayed"), "lumavane://localhost/");
  const auto origins = server.origins();
  for (const char* path : {"/opened", "/clicked", "/away"}) EXPECT_EQ(origins.count(path), 0u) << path;
}

}  // namespace
}  // namespace lumavane::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: webview_facts_test <lumavane_facts> <fake_engine> <lumavane_guard>\n");
    return 2;
  }
  lumavane::testing::program = argv[1];
  lumavane::testing::engine = argv[2];
  lumavane::testing::guard_program = argv[3];
  return RUN_ALL_TESTS();
}
