// The bridge's requests through the real supervisor and the real engine.
#include "http_server.hpp"
#include "page_origin.hpp"
#include "static_folder.hpp"
#include "stream/testing/http_test_client.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/parse.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace lumavane::bridge {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

// One request and the answer it must get. A nullopt origin or content type leaves that header out
// altogether, and an empty expected_body means that the table checks the status alone.
struct Exchange {
  std::string name;
  http::verb verb;
  std::string target;
  std::string host;
  std::optional<std::string> origin;
  std::optional<std::string> content_type;
  std::string body;
  unsigned status;
  std::string expected_body;  // JSON compared as values, else a text prefix
};

class BridgeEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default action of SIGPIPE ends the process, so a write to an engine that has already
    // exited could stop the whole test run instead of returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    // The process id keeps test processes that run at the same time out of each other's folder.
    root_ = fs::temp_directory_path() / ("bridge-engine-test-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    std::ofstream(root_ / "index.html") << "<html>app</html>";
    std::string error;
    folder_ = StaticFolder::load(root_, error);
    ASSERT_EQ(error, "");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs `body` with the bridge's context on `port` against a real engine the
  // supervisor starts, and shuts the engine down after it.
  template <class T, class Body>
  T with_engine(unsigned short port, Body body) {
    asio::io_context io;
    // co_spawn only queues the coroutine, and nothing in it runs before io.run(). Its captures by
    // reference hold because this frame stays alive until that call returns.
    auto future = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<T> {
          supervisor::StartOptions options;
          options.search = supervisor::EngineSearch{LUMAVANE_ENGINE_PATH, std::nullopt, false};
          auto started = co_await supervisor::async_start(
              co_await asio::this_coro::executor, [](auto&&...) {}, options, asio::use_awaitable);
          // use_future stores the exception and future.get() rethrows it, so an engine that does
          // not start fails the test with the supervisor's own text.
          if (!started) throw std::runtime_error(started.error().text);
          const ServerContext context{folder_, *started, port};
          // The result waits in a local so that the engine is shut down before the caller sees it.
          T result = co_await body(context);
          co_await started->async_shutdown(3s, asio::use_awaitable);
          co_return result;
        },
        asio::use_future);
    // run() returns when no work is left, so the future is ready by then and get() does not block
    // the only thread that could complete it.
    io.run();
    return future.get();
  }

  fs::path root_;
  StaticFolder folder_;
};

TEST_F(BridgeEngineTest, AnswersThroughTheSupervisor) {
  // The handshake must stay the first row, because the check after the loop reads responses[0].
  // The GET of "/api/rpc" expects 405 although it also lacks a content type, since the method is
  // checked before the type.
  const std::vector<Exchange> exchanges{
      {"the handshake", http::verb::post, "/api/rpc", "127.0.0.1:3005", "http://127.0.0.1:3005", "application/json",
       R"({"method":"handshake","params":{"clientVersion":"0.1.0","protocolVersion":"1.0.0","capabilities":[]}})", 200,
       ""},
      {"an unknown method", http::verb::post, "/api/rpc", "localhost:3005", std::nullopt, "application/json",
       R"({"method":"no.such.method","params":null})", 200,
       R"({"error":{"code":-32601,"message":"Method 'no.such.method' not found"}})"},
      {"another site's page", http::verb::post, "/api/rpc", "127.0.0.1:3005", "http://evil.example", "application/json",
       R"({"method":"handshake"})", 403, "forbidden origin"},
      {"a rebound host name", http::verb::post, "/api/rpc", "evil.example:3005", std::nullopt, "application/json",
       R"({"method":"handshake"})", 403, "forbidden host"},
      {"a form post", http::verb::post, "/api/rpc", "127.0.0.1:3005", std::nullopt, "text/plain",
       R"({"method":"handshake"})", 415, "Content-Type"},
      {"a read of the call path", http::verb::get, "/api/rpc", "127.0.0.1:3005", std::nullopt, std::nullopt, "", 405,
       "POST only"},
      {"the page", http::verb::get, "/", "127.0.0.1:3005", std::nullopt, std::nullopt, "", 200, "<html>app</html>"},
  };

  // handle_request is called directly, so nothing here listens on 3005; the number is what the
  // Host and Origin checks compare with.
  const auto responses = with_engine<std::vector<Response>>(
      3005, [&](const ServerContext& context) -> asio::awaitable<std::vector<Response>> {
        std::vector<Response> responses;
        for (const auto& e : exchanges) {
          // The 11 is Beast's number for HTTP/1.1.
          Request request{e.verb, e.target, 11};
          request.set(http::field::host, e.host);
          if (e.origin) request.set(http::field::origin, *e.origin);
          if (e.content_type) request.set(http::field::content_type, *e.content_type);
          request.body() = e.body;
          responses.push_back(co_await handle_request(request, context));
        }
        co_return responses;
      });

  // The loop below indexes both lists with one counter, so a difference in size has to stop the
  // test here.
  ASSERT_EQ(responses.size(), exchanges.size());
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    const auto& e = exchanges[i];
    const auto& r = responses[i];
    EXPECT_EQ(r.result_int(), e.status) << e.name << ": " << r.body();
    // Parsing both sides keeps spacing and member order out of the comparison. The prefix form
    // lets the row "Content-Type" match "Content-Type must be application/json".
    if (e.expected_body.starts_with("{")) {
      EXPECT_EQ(json::parse(r.body()), json::parse(e.expected_body)) << e.name;
    } else if (!e.expected_body.empty()) {
      EXPECT_TRUE(r.body().starts_with(e.expected_body)) << e.name << ": " << r.body();
    }
  }
  // The table leaves the handshake's body open, so its status is read here. at() throws if the
  // answer holds an error in place of a result.
  const auto handshake = json::parse(responses[0].body());
  EXPECT_EQ(handshake.at("result").at("status"), "ready") << responses[0].body();
}

// A bridge on a port of its own: the engine it starts admits that port's
// pages to its event stream, and the default port's no longer.
TEST_F(BridgeEngineTest, TheEngineAdmitsThePagesOfTheBridgesPort) {
  constexpr unsigned short port = 4317;
  // This must come before with_engine, because the engine inherits the environment as it is at the
  // moment it starts.
  admit_pages_of_port(port);
  const std::vector<std::pair<std::string, unsigned>> cases{
      {"http://127.0.0.1:" + std::to_string(port), 200},
      {"http://localhost:" + std::to_string(port), 200},
      {"http://127.0.0.1:3005", 403},
  };
  const auto statuses = with_engine<std::vector<unsigned>>(
      port, [&](const ServerContext& context) -> asio::awaitable<std::vector<unsigned>> {
        Request request{http::verb::post, "/api/rpc", 11};
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        request.set(http::field::content_type, "application/json");
        request.body() = R"({"method":"handshake","params":{"capabilities":["stream"]}})";
        const auto answer = co_await handle_request(request, context);
        const auto result = json::parse(answer.body()).at("result");
        // The engine's handshake answer names the port and the token of its streams. A missing
        // member makes at() throw, and the exception reaches the test through the future.
        const int stream_port = result.at("streamPort").to_number<int>();
        const std::string token(result.at("streamToken").as_string());
        // The engine serves its streams itself; blocking here holds up only the supervisor.
        std::vector<unsigned> found;
        for (const auto& [origin, status] : cases) {
          stream::testing::HttpTestClient client(stream_port);
          // Each case opens a new connection with the same token, which leaves the Origin header
          // as the one thing that differs between them.
          client.send_get("/api/stream/events?token=" + token, "Origin: " + origin + "\r\n");
          const auto header = client.read_header();
          // 0 marks an answer without a readable header. It equals neither 200 nor 403, so such a
          // case fails in the comparison below.
          found.push_back(header ? header->result_int() : 0);
        }
        co_return found;
      });
  ASSERT_EQ(statuses.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(statuses[i], cases[i].second) << cases[i].first;
}

}  // namespace
}  // namespace lumavane::bridge
