#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include <sys/stat.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "stream/testing/http_test_client.hpp"
#include "testing/engine_process.hpp"
#include "testing/scoped_home.hpp"

namespace lumavane::engine {
namespace {

using namespace std::chrono_literals;
using testing::EngineProcess;
using testing::ScopedHome;
namespace bj = boost::json;

// The sanitizer build starts and ends processes slowly on a loaded machine;
// a wait returns as soon as its line or exit comes.
constexpr auto patience = 60s;

// The stream server's port and token are new in every engine process.
const std::regex handshake_reply(
    R"re(\{"jsonrpc":"2\.0","id":1,"result":\{"engineVersion":"0\.1\.0","protocolVersion":"1\.0\.0","status":"ready","supportedApiVersions":\["v1"\],"streamPort":([0-9]+),"streamToken":"([0-9a-f]{64})"\}\})re");

bool is_handshake_reply(const std::optional<std::string>& line) {
  return line && std::regex_match(*line, handshake_reply);
}

EngineProcess start(std::vector<std::string> args = {}) {
  return EngineProcess({LUMAVANE_ENGINE_BINARY, std::move(args)});
}

bool exited_with(std::optional<int> status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

TEST(EngineProcess, OptionsDecideWhetherTheEngineRuns) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    bool serves;
  };
  const Case cases[] = {
      {{}, 0, true},
      {{"-kubeconfig", "/nonexistent/config"}, 0, true},
      {{"--kubeconfig=/nonexistent/config"}, 0, true},
      {{"--help"}, 0, false},
      {{"-h"}, 0, false},
      {{"--no-such-option"}, 2, false},
      {{"-kubeconfig"}, 2, false},
  };
  for (const auto& c : cases) {
    auto engine = start(c.args);
    std::string name = c.args.empty() ? "no arguments" : c.args[0];
    if (c.serves) {
      engine.send(R"({"jsonrpc":"2.0","id":1,"method":"handshake"})"
                  "\n");
      EXPECT_TRUE(is_handshake_reply(engine.read_line(patience))) << name;
      engine.close_stdin();
    }
    EXPECT_TRUE(exited_with(engine.wait(patience), c.exit_code)) << name;
    if (!c.serves) {
      EXPECT_NE(engine.log().find("Path to the kubeconfig file"), std::string::npos) << name;
    }
  }
}

TEST(EngineProcess, EndOfInputEndsTheEngineAfterEveryReply) {
  auto engine = start();
  constexpr int count = 2000;
  std::string lines;
  for (int id = 1; id <= count; ++id) {
    lines += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
             R"(,"method":"handshake","params":{"clientVersion":"t"}})" + "\n";
  }
  lines += R"({"jsonrpc":"2.0","id":"last","method":"nope"})";  // no line feed before the end
  std::thread writer([&] {
    engine.send(lines);
    engine.close_stdin();
  });
  std::set<std::string> ids;
  for (int i = 0; i <= count; ++i) {
    auto line = engine.read_line(patience);
    ASSERT_TRUE(line) << "reply " << i << " missing";
    auto at = line->find(R"("id":)") + 5;
    ids.insert(line->substr(at, line->find(',', at) - at));
  }
  writer.join();
  EXPECT_EQ(ids.size(), std::size_t(count) + 1);
  EXPECT_TRUE(ids.count(R"("last")"));
  EXPECT_FALSE(engine.read_line(200ms));
  EXPECT_TRUE(exited_with(engine.wait(patience), 0));
  auto log = engine.log();
  EXPECT_NE(log.find("Scanner reached EOF; closing engine"), std::string::npos) << log;
}

TEST(EngineProcess, SignalsEndTheEngineWithCodeZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    auto engine = start();
    engine.send(R"({"jsonrpc":"2.0","id":1,"method":"handshake"})"
                "\n");
    ASSERT_TRUE(is_handshake_reply(engine.read_line(patience)));
    engine.signal(sig);
    EXPECT_TRUE(exited_with(engine.wait(patience), 0)) << sig;
    EXPECT_NE(engine.log().find("Signal received, stopping engine..."), std::string::npos) << sig;
  }
}

// Nobody reads the engine's output: every request task ends up stuck on the
// output, and a signal must still end the engine.
TEST(EngineProcess, SignalEndsTheEngineWhileRepliesCannotBeWritten) {
  auto engine = start();
  // A first reply shows the start-up (signal handling included) is done; a
  // slow start under the sanitizers must not let the signal's default end it.
  engine.send(R"({"jsonrpc":"2.0","id":1,"method":"handshake"})"
              "\n");
  ASSERT_TRUE(is_handshake_reply(engine.read_line(patience)));
  ASSERT_GE(::fcntl(engine.stdout_fd(), F_SETPIPE_SZ, 4096), 0);
  std::string lines;
  for (int id = 2; id <= 501; ++id)
    lines += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"handshake"})" + "\n";
  ASSERT_GE(::fcntl(engine.stdin_fd(), F_SETFL, O_NONBLOCK), 0);
  ::write(engine.stdin_fd(), lines.data(), lines.size());
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(engine.wait(0ms)) << "the engine ended before the signal";
  engine.signal(SIGTERM);
  EXPECT_TRUE(exited_with(engine.wait(patience), 0));
}

TEST(EngineProcess, ClosedOutputDoesNotEndTheEngine) {
  auto engine = start();
  engine.close_stdout();
  engine.send(R"({"jsonrpc":"2.0","id":1,"method":"handshake"})"
              "\n");
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(engine.wait(0ms)) << "a write to the closed output ended the engine";
  engine.close_stdin();
  EXPECT_TRUE(exited_with(engine.wait(patience), 0));
}

TEST(EngineProcess, UnknownMethodsAnswerNotFound) {
  auto engine = start();
  engine.send(R"({"jsonrpc":"2.0","id":3,"method":"nosuch.method","params":{}})"
              "\n");
  EXPECT_EQ(engine.read_line(patience).value_or(""),
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method 'nosuch.method' not found"}})");
  engine.close_stdin();
  EXPECT_TRUE(exited_with(engine.wait(patience), 0));
}

struct StreamAccess {
  int port = 0;
  std::string token;
};

std::optional<StreamAccess> handshake(EngineProcess& engine) {
  engine.send(R"({"jsonrpc":"2.0","id":1,"method":"handshake"})"
              "\n");
  auto line = engine.read_line(patience);
  std::smatch m;
  if (!line || !std::regex_match(*line, m, handshake_reply)) return std::nullopt;
  return StreamAccess{std::stoi(m[1].str()), m[2].str()};
}

TEST(EngineProcess, HandshakeNamesTheStreamServerOfThisProcess) {
  auto engine = start();
  auto access = handshake(engine);
  ASSERT_TRUE(access);
  auto again = handshake(engine);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->port, access->port);
  EXPECT_EQ(again->token, access->token);

  stream::testing::HttpTestClient health(access->port);
  health.send_get("/healthz");
  auto ok = health.read_response(patience);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body(), "ok");

  stream::testing::HttpTestClient events(access->port);
  events.send_get("/api/stream/events", "Authorization: Bearer " + access->token + "\r\n");
  ASSERT_TRUE(events.read_header(patience));
  EXPECT_TRUE(events.read_until("event: connected\n", patience));

  // Another engine process has a stream server of its own.
  auto other = start();
  auto other_access = handshake(other);
  ASSERT_TRUE(other_access);
  EXPECT_NE(other_access->port, access->port);
  EXPECT_NE(other_access->token, access->token);
  other.close_stdin();
  EXPECT_TRUE(exited_with(other.wait(patience), 0));

  // End of input stops the stream server, which gives the open stream its
  // 2 s before closing it; without that limit the engine would not end.
  engine.close_stdin();
  EXPECT_TRUE(exited_with(engine.wait(patience), 0));
  EXPECT_TRUE(events.closed_by_server(10s));
  auto log = engine.log();
  EXPECT_NE(log.find("[stream-server] "), std::string::npos) << log;
  EXPECT_NE(log.find("Local streaming server active on http://127.0.0.1:" + std::to_string(access->port) + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(access->token), std::string::npos) << log;
}

// Requests that once ended the engine before any token check, and others the
// stream server refuses, each on a new connection.
TEST(EngineProcess, BadStreamRequestsEndOnlyTheirConnection) {
  auto engine = start();
  auto access = handshake(engine);
  ASSERT_TRUE(access);
  const std::string token = access->token;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(access->port) + "\r\n";
  struct Case {
    std::string request;
    unsigned status;
  };
  const Case cases[] = {
      {"GET /api/stream/events?# HTTP/1.1\r\n" + host + "\r\n", 400},
      {"GET /api/stream/logs?# HTTP/1.1\r\n" + host + "\r\n", 400},
      {"GET /api/stream/exec?# HTTP/1.1\r\n" + host + "\r\n", 400},
      {"GET /api/stream/events?&#token=" + token + " HTTP/1.1\r\n" + host + "\r\n", 400},
      {"GET http://evil.example/api/stream/events?token=" + token + " HTTP/1.1\r\n" + host + "\r\n", 400},
      {"GET /api/stream/events?token=" + token + " HTTP/1.1\r\n" + host +
           "Origin: lumavane://localhost\r\nOrigin: https://evil.example\r\n\r\n",
       400},
      {"GET /api/stream/events?token=%zz HTTP/1.1\r\n" + host + "\r\n", 401},
      {"NOT HTTP AT ALL\r\n\r\n", 400},
  };
  constexpr int connections = 1000;
  for (int i = 0; i < connections; ++i) {
    const auto& c = cases[i % std::size(cases)];
    stream::testing::HttpTestClient client(access->port);
    ASSERT_TRUE(client.connected()) << "connection " << i;
    client.send(c.request);
    auto res = client.read_response(patience);
    ASSERT_TRUE(res) << "connection " << i << ": " << c.request;
    ASSERT_EQ(res->result_int(), c.status) << c.request;
  }

  // The engine still answers, and its stream server still serves the token.
  auto again = handshake(engine);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->token, token);
  stream::testing::HttpTestClient events(access->port);
  events.send_get("/api/stream/events?token=" + token);
  auto head = events.read_header(patience);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->result_int(), 200u);
  EXPECT_TRUE(events.read_until("event: connected\n", patience));
}

// About `bytes` of kubeconfig text: contexts whose clusters carry a long
// certificate authority, as real ones do.
std::string large_kubeconfig(const std::string& tag, std::size_t bytes) {
  const std::string ca(1000, 'Q');
  std::string clusters = "clusters:\n", contexts = "contexts:\n";
  for (std::size_t i = 0; clusters.size() + contexts.size() < bytes; ++i) {
    const auto n = tag + "-" + std::to_string(i);
    clusters += "- name: " + n +
                "\n  cluster:\n    server: https://192.0.2.1:6443\n    certificate-authority-data: " + ca + "\n";
    contexts += "- name: " + n + "\n  context:\n    cluster: " + n + "\n    user: u\n";
  }
  return "apiVersion: v1\nkind: Config\n" + clusters + contexts + "users:\n- name: u\n  user:\n    token: t\n";
}

std::string import_line(int id, const std::string& path) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"clusters.importKubeconfig","params":{"filePath":")" + path + "\"}}\n";
}

// Imports read their files off the request threads: pipes without a writer
// and devices are refused at once, files past the size limit without being
// read, and while large files are still being imported the handshake and the
// context list are answered.
TEST(EngineProcess, ImportsOfPipesAndLargeFilesLeaveTheOtherMethodsAnswered) {
  ScopedHome home;
  const auto dir = home.dir() / "inputs";
  std::filesystem::create_directories(dir);
  std::map<int, std::string> expected_error;  // id -> part of the error text
  std::set<int> large_ids;
  std::string lines;
  for (int i = 0; i < 4; ++i) {
    const auto fifo = (dir / ("fifo-" + std::to_string(i))).string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    lines += import_line(10 + i, fifo);
    expected_error[10 + i] = "'" + fifo + "' is a pipe, not a regular file";

    // Sparse: its size alone refuses it.
    const auto huge = (dir / ("huge-" + std::to_string(i))).string();
    { std::ofstream touch(huge); }
    std::filesystem::resize_file(huge, 50u << 20);
    lines += import_line(20 + i, huge);
    expected_error[20 + i] = "'" + huge + "' is 52428800 bytes; a kubeconfig is read only up to 8388608 bytes";

    // Large enough to be read for a while, small enough that the four, one
    // after another, end well inside the store methods' 20 s under the
    // sanitizers on two busy cores.
    const auto large = (dir / ("large-" + std::to_string(i))).string();
    std::ofstream(large) << large_kubeconfig("l" + std::to_string(i), 256u << 10);
    lines += import_line(30 + i, large);
    large_ids.insert(30 + i);
  }
  lines += import_line(40, "/dev/zero");
  expected_error[40] = "'/dev/zero' is a device, not a regular file";
  lines += R"({"jsonrpc":"2.0","id":1,"method":"handshake"})"
           "\n";
  lines += R"({"jsonrpc":"2.0","id":2,"method":"clusters.listContexts"})"
           "\n";

  auto engine = start();
  engine.send(lines);
  std::map<int, bj::object> replies;
  std::vector<int> order;
  const std::size_t total = expected_error.size() + large_ids.size() + 2;
  while (replies.size() < total) {
    auto line = engine.read_line(patience);
    ASSERT_TRUE(line) << "replies so far: " << replies.size() << "; log:\n" << engine.log();
    auto v = bj::parse(*line).as_object();
    const int id = static_cast<int>(v.at("id").as_int64());
    EXPECT_TRUE(replies.emplace(id, v).second) << "a second reply to " << id;
    order.push_back(id);
  }
  for (const auto& [id, part] : expected_error) {
    const auto& r = replies.at(id);
    ASSERT_TRUE(r.contains("error")) << id << ": " << bj::serialize(r);
    EXPECT_NE(std::string(r.at("error").at("message").as_string()).find(part), std::string::npos)
        << id << ": " << bj::serialize(r);
  }
  for (int id : large_ids)
    EXPECT_TRUE(replies.at(id).contains("result")) << id << ": " << bj::serialize(replies.at(id));
  EXPECT_TRUE(replies.at(1).contains("result"));
  EXPECT_TRUE(replies.at(2).contains("result"));
  // Order, not time: the two quick calls did not wait for every large import.
  auto position = [&](int id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
  std::ptrdiff_t last_large = 0;
  for (int id : large_ids) last_large = std::max(last_large, position(id));
  EXPECT_LT(position(1), last_large);
  EXPECT_LT(position(2), last_large);
  engine.close_stdin();
  EXPECT_TRUE(exited_with(engine.wait(patience), 0));
}

}  // namespace
}  // namespace lumavane::engine
