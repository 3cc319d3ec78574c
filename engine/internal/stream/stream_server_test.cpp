// The stream server on a real loopback listener, driven over HTTP.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/parse.hpp>

#include "logging/logger.hpp"
#include "stream/stream_server.hpp"
#include "stream/testing/http_test_client.hpp"
#include "stream/testing/test_pool.hpp"

namespace lumavane::stream {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using namespace std::chrono_literals;
using testing::HttpTestClient;
using Clock = std::chrono::steady_clock;

// Fixed, so that tests can put it into raw requests and search the log for it.
const std::string token = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";

using testing::Pool;

// Gives each test an executor, a server on a port the system chooses and a log file of its own.
// Tests that need another lifetime or address build their server themselves.
class StreamServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side from writing to the same file.
    log_path_ = (std::filesystem::temp_directory_path() / ("stream_server_test_" + std::to_string(::getpid()) + ".log"))
                    .string();
    logging::redirect_for_testing(log_path_);
  }
  void TearDown() override {
    // The server goes first: its destructor runs Stop, which waits for tasks that still need
    // pool_, and it may log until then.
    server_.reset();
    std::filesystem::remove(log_path_);
  }

  StreamServer& start(StreamServerConfig config = {}) {
    server_ = std::make_unique<StreamServer>(pool_.executor(), token, config);
    auto started = server_->Start("127.0.0.1:0");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a reference.
    EXPECT_TRUE(started.ok()) << started.error().text();
    return *server_;
  }

  std::string log_text() const {
    std::ifstream f(log_path_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Opens the notification stream and reads up to the "connected" event.
  std::unique_ptr<HttpTestClient> subscribe(std::string_view version = "HTTP/1.1") {
    auto client = std::make_unique<HttpTestClient>(server_->GetPort());
    // Written by hand so that the HTTP version can be chosen.
    client->send("GET /api/stream/events?token=" + token + " " + std::string(version) + "\r\nHost: 127.0.0.1\r\n\r\n");
    auto head = client->read_header();
    EXPECT_TRUE(head.has_value());
    if (head) {
      EXPECT_EQ(head->result(), http::status::ok);
      // HTTP/1.0 knows no chunked coding. A missing field reads as empty text, so the comparison
      // with "" means that the header is absent.
      EXPECT_EQ((*head)[http::field::transfer_encoding], version == "HTTP/1.1" ? "chunked" : "");
    }
    // Tests broadcast as soon as this returns, so they rely on the stream being subscribed by the
    // time its first event arrives.
    EXPECT_TRUE(client->read_until("\n\n").has_value());
    return client;
  }

  Pool pool_;
  std::unique_ptr<StreamServer> server_;
  std::string log_path_;
};

// The engine's exit: its loop ends with streams still open, the server goes,
// then the loop with the suspended tasks. Under the sanitizers this caught a
// task that gave its place back to a registry already freed.
TEST_F(StreamServerTest, TasksLeftSuspendedOutliveTheServer) {
  // A pool of its own, since it has to be halted and destroyed in the middle of the test while the
  // fixture's lives on.
  auto pool = std::make_unique<Pool>();
  StreamServerConfig config;
  // Nothing can finish once the pool is halted, so Stop uses up its whole wait: 100 ms here and
  // the 250 ms grace after it.
  config.stop_limit = 100ms;
  auto server = std::make_unique<StreamServer>(pool->executor(), token, config);
  ASSERT_TRUE(server->Start("127.0.0.1:0").ok());
  HttpTestClient client(server->GetPort());
  client.send("GET /api/stream/events?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(client.read_header().has_value());
  // Sends no request, so its task is suspended in the read, while the first client's is suspended
  // inside an open stream. Both places are covered.
  HttpTestClient idle(server->GetPort());
  ASSERT_TRUE(idle.connected());
  // A connect succeeds once the system has queued it, before the accept loop has seen it; the
  // pause lets the server start its task.
  std::this_thread::sleep_for(50ms);
  // The order is the test. After the halt no task can resume, the server then goes while they are
  // suspended, and destroying the pool destroys their frames. The leases in those frames still
  // need the registry, which only their shared ownership of the core keeps alive.
  pool->halt();
  server.reset();
  pool.reset();
  // The socket is owned by the task's frame, so it closes when the frame is destroyed. The 60 s is
  // only an upper bound.
  EXPECT_TRUE(client.closed_by_server(60s));
}

// The table also fixes which check wins: a wrong query token is not rescued by a right header, a
// token does not rescue a foreign preflight, and "/" without a token is a 404, not a 401.
TEST_F(StreamServerTest, AnswersOfThePlainRoutes) {
  auto& server = start();
  const std::string bearer = "Authorization: Bearer " + token + "\r\n";
  struct Case {
    const char* name;
    std::string method;
    std::string target;
    std::string headers;
    unsigned status;
    std::string body;
    bool cors;
  } cases[] = {
      {"health without token", "GET", "/healthz", "", 200, "ok", false},
      {"health takes any method", "POST", "/healthz", "", 200, "ok", false},
      {"health never sends CORS headers", "GET", "/healthz", "Origin: lumavane://localhost\r\n", 200, "ok", false},
      {"events without token", "GET", "/api/stream/events", "", 401, "unauthorized\n", false},
      {"events with a wrong token", "GET", "/api/stream/events?token=nope", "", 401, "unauthorized\n", false},
      {"wrong query token beside a right header", "GET", "/api/stream/events?token=nope", bearer, 401, "unauthorized\n",
       false},
      {"lower-case bearer", "GET", "/api/stream/events", "Authorization: bearer " + token + "\r\n", 401,
       "unauthorized\n", false},
      {"401 to an allowed origin carries CORS headers", "GET", "/api/stream/events",
       "Origin: http://localhost:3005\r\n", 401, "unauthorized\n", true},
      {"preflight without origin", "OPTIONS", "/api/stream/events", "", 200, "", false},
      {"preflight from an allowed origin", "OPTIONS", "/api/stream/events", "Origin: lumavane://localhost\r\n", 200, "",
       true},
      {"preflight from a foreign origin", "OPTIONS", "/api/stream/events", "Origin: https://evil.example\r\n", 403,
       "forbidden origin\n", false},
      {"preflight from a foreign origin with a token", "OPTIONS", "/api/stream/events?token=" + token,
       "Origin: https://evil.example\r\n", 403, "forbidden origin\n", false},
      {"unknown path", "GET", "/api/stream/nothing?token=" + token, "", 404, "404 page not found\n", false},
      {"paths match exactly", "GET", "/healthz/", "", 404, "404 page not found\n", false},
      {"root", "GET", "/", "", 404, "404 page not found\n", false},
  };
  // A new connection for each case, so that no answer depends on what an earlier case left behind.
  for (const auto& c : cases) {
    HttpTestClient client(server.GetPort());
    ASSERT_TRUE(client.connected());
    client.send_get(c.target, c.headers, c.method);
    auto res = client.read_response();
    ASSERT_TRUE(res.has_value()) << c.name;
    EXPECT_EQ(res->result_int(), c.status) << c.name;
    EXPECT_EQ(res->body(), c.body) << c.name;
    // Counting, rather than reading the value, also fails when the header is sent twice.
    EXPECT_EQ(res->count(http::field::access_control_allow_origin), c.cors ? 1u : 0u) << c.name;
    // Skips only the preflights answered with 200 and no body; refusals and the health answer must
    // carry the type.
    if (c.status != 200 || c.body == "ok") {
      EXPECT_EQ((*res)[http::field::content_type], "text/plain; charset=utf-8") << c.name;
    }
  }
}

// A page that a DNS rebinding points at the port names a foreign host; a
// page of a foreign origin may hold no event stream either.
TEST_F(StreamServerTest, OnlyItsOwnHostAndTrustedOriginsReachTheStreams) {
  auto& server = start();
  // Needed in the cases because a Host with a port must name the server's own: port + 1 on the
  // same address is refused, while no port at all is accepted.
  const std::string port = std::to_string(server.GetPort());
  const std::string events = "/api/stream/events?token=" + token;
  const std::string logs = "/api/stream/logs?token=" + token + "&namespace=ns&pod=p";
  struct Case {
    const char* name;
    std::string target;
    std::string headers;
    unsigned status;
    std::string body;
  } cases[] = {
      {"foreign host", events, "Host: evil.example:" + port + "\r\n", 403, "host not allowed\n"},
      {"another port", events, "Host: 127.0.0.1:" + std::to_string(server.GetPort() + 1) + "\r\n", 403,
       "host not allowed\n"},
      {"no host", events, "", 403, "host not allowed\n"},
      {"health under a foreign host", "/healthz", "Host: evil.example\r\n", 403, "host not allowed\n"},
      {"events from a foreign origin", events, "Host: 127.0.0.1:" + port + "\r\nOrigin: https://evil.example\r\n", 403,
       "request origin not allowed\n"},
      {"logs from a foreign origin", logs, "Host: localhost:" + port + "\r\nOrigin: https://evil.example\r\n", 403,
       "request origin not allowed\n"},
      {"own host by name", events, "Host: localhost:" + port + "\r\nOrigin: lumavane://localhost\r\n", 200, ""},
      {"own address without a port", events, "Host: 127.0.0.1\r\n", 200, ""},
      {"empty query then a fragment", "/api/stream/events?#", "Host: 127.0.0.1\r\n", 400, "invalid request target\n"},
      {"fragment on the logs", "/api/stream/logs?#x", "Host: 127.0.0.1\r\n", 400, "invalid request target\n"},
      {"fragment on the terminal", "/api/stream/exec?token=" + token + "#", "Host: 127.0.0.1\r\n", 400,
       "invalid request target\n"},
      {"absolute form naming another host", "http://evil.example/api/stream/events?token=" + token,
       "Host: 127.0.0.1\r\n", 400, "request target names another host\n"},
      {"absolute form naming the server", "http://127.0.0.1:" + port + "/api/stream/events?token=" + token,
       "Host: 127.0.0.1\r\n", 200, ""},
      {"a foreign origin after an allowed one", events,
       "Host: 127.0.0.1\r\nOrigin: lumavane://localhost\r\nOrigin: https://evil.example\r\n", 400,
       "more than one Origin header\n"},
      {"a foreign host after the own one", events, "Host: 127.0.0.1\r\nHost: evil.example\r\n", 400,
       "more than one Host header\n"},
  };
  for (const auto& c : cases) {
    HttpTestClient client(server.GetPort());
    ASSERT_TRUE(client.connected());
    // Sent raw because the cases supply the Host line themselves, and some leave it out or send it
    // twice.
    client.send("GET " + c.target + " HTTP/1.1\r\n" + c.headers + "\r\n");
    // A 200 here opens an event stream that does not end by itself, so waiting for a complete
    // response would hang; the header is enough.
    if (c.status == 200) {
      auto head = client.read_header();
      ASSERT_TRUE(head.has_value()) << c.name;
      EXPECT_EQ(head->result_int(), 200u) << c.name;
      continue;
    }
    auto res = client.read_response();
    ASSERT_TRUE(res.has_value()) << c.name;
    EXPECT_EQ(res->result_int(), c.status) << c.name;
    EXPECT_EQ(res->body(), c.body) << c.name;
  }
}

TEST_F(StreamServerTest, KeepAliveConnectionServesSeveralRequests) {
  auto& server = start();
  HttpTestClient client(server.GetPort());
  for (int i = 0; i < 3; ++i) {
    // The refused request is the middle one, so the third answer shows that a 401 does not cost
    // the client its connection.
    client.send_get(i == 1 ? "/api/stream/events" : "/healthz");
    auto res = client.read_response();
    ASSERT_TRUE(res.has_value()) << i;
    EXPECT_EQ(res->result_int(), i == 1 ? 401u : 200u) << i;
  }
}

TEST_F(StreamServerTest, MalformedRequestGets400AndTheConnectionCloses) {
  auto& server = start();
  HttpTestClient client(server.GetPort());
  // Fails in the parser, so no route sees it: the session answers 400 itself and then leaves its
  // loop, which closes the connection.
  client.send("NOT HTTP AT ALL\r\n\r\n");
  auto res = client.read_response();
  ASSERT_TRUE(res.has_value());
  EXPECT_EQ(res->result_int(), 400u);
  EXPECT_TRUE(client.closed_by_server());
}

TEST_F(StreamServerTest, EventStreamHeadersAndConnectedEventFirst) {
  auto& server = start();
  struct Case {
    const char* name;
    std::string target;
    std::string headers;
    const char* cors_origin;  // null: none
  } cases[] = {
      {"query token", "/api/stream/events?token=" + token, "", nullptr},
      {"bearer token with spaces", "/api/stream/events", "Authorization: Bearer  " + token + " \r\n", nullptr},
      {"allowed origin", "/api/stream/events?token=" + token, "Origin: https://lumavane.localhost\r\n",
       "https://lumavane.localhost"},
  };
  for (const auto& c : cases) {
    HttpTestClient client(server.GetPort());
    client.send_get(c.target, c.headers);
    auto head = client.read_header();
    ASSERT_TRUE(head.has_value()) << c.name;
    EXPECT_EQ(head->result(), http::status::ok) << c.name;
    EXPECT_EQ((*head)[http::field::content_type], "text/event-stream; charset=utf-8") << c.name;
    EXPECT_EQ((*head)[http::field::cache_control], "no-cache, no-transform") << c.name;
    EXPECT_EQ((*head)[http::field::connection], "keep-alive") << c.name;
    EXPECT_EQ((*head)["X-Accel-Buffering"], "no") << c.name;
    EXPECT_EQ((*head)[http::field::transfer_encoding], "chunked") << c.name;
    // The origin is echoed exactly as sent, and without an Origin header the field must be missing
    // altogether, not just empty.
    if (c.cors_origin) {
      EXPECT_EQ((*head)[http::field::access_control_allow_origin], c.cors_origin) << c.name;
    } else {
      EXPECT_EQ(head->count(http::field::access_control_allow_origin), 0u) << c.name;
    }
    auto body = client.read_until("\n\n");
    ASSERT_TRUE(body.has_value()) << c.name;
    // Reading stops at the first blank line, so equality shows that nothing was sent ahead of this
    // event.
    EXPECT_EQ(*body, "event: connected\ndata: {\"status\":\"streaming\"}\n\n") << c.name;
  }
}

TEST_F(StreamServerTest, BroadcastReachesEverySubscriberInOrder) {
  auto& server = start();
  auto first = subscribe();
  auto second = subscribe();
  // With the one after the loop that makes 101 notifications, below the default queue capacity of
  // 256, so none may be dropped even if a client reads slowly.
  for (int i = 0; i < 100; ++i) {
    // The running number makes a lost, doubled or swapped event show up in the comparison.
    server.BroadcastNotification("pods.changed",
                                 boost::json::parse(R"({"type":"MODIFIED","n":)" + std::to_string(i) + "}"));
  }
  // Serves as the end mark for reading, and its name shows that only dots are replaced: the
  // capital in contextsChanged stays.
  server.BroadcastNotification("clusters.contextsChanged", boost::json::parse(R"({"currentContext":"a"})"));
  std::string expected = std::string("event: connected\ndata: {\"status\":\"streaming\"}\n\n");
  for (int i = 0; i < 100; ++i) {
    expected += "event: pods:changed\ndata: {\"type\":\"MODIFIED\",\"n\":" + std::to_string(i) + "}\n\n";
  }
  expected += "event: clusters:contextsChanged\ndata: {\"currentContext\":\"a\"}\n\n";
  for (auto* client : {first.get(), second.get()}) {
    // This may stop in the middle of the last event; the second read goes on to the end of its
    // data, so that the whole body can be compared.
    auto body = client->read_until("clusters:contextsChanged");
    ASSERT_TRUE(body.has_value());
    ASSERT_TRUE(client->read_until("\"a\"}\n\n").has_value());
    EXPECT_EQ(client->body(), expected);
  }
}

TEST_F(StreamServerTest, HttpOneZeroClientGetsAnUnchunkedStream) {
  auto& server = start();
  auto client = subscribe("HTTP/1.0");
  server.BroadcastNotification("events.warning", boost::json::parse(R"({"reason":"BackOff"})"));
  auto body = client->read_until("BackOff\"}\n\n");
  ASSERT_TRUE(body.has_value());
  // The body is compared raw: chunk sizes between the events would break the equality.
  EXPECT_EQ(*body,
            "event: connected\ndata: {\"status\":\"streaming\"}\n\n"
            "event: events:warning\ndata: {\"reason\":\"BackOff\"}\n\n");
}

TEST_F(StreamServerTest, HeartbeatCommentsWhileIdle) {
  StreamServerConfig config;
  // Short enough for two heartbeats to pass quickly, yet long enough to measure that they are
  // spaced out.
  config.heartbeat_interval = 150ms;
  start(config);
  auto client = subscribe();
  auto started = Clock::now();
  // Two heartbeats of the default interval would take 30 s.
  auto body = client->read_until(": heartbeat\n\n: heartbeat\n\n", 25s);
  ASSERT_TRUE(body.has_value());
  // Two intervals are 300 ms. The first may have begun before `started` was taken, so 50 ms are
  // allowed for that.
  EXPECT_GE(Clock::now() - started, 250ms);
  EXPECT_EQ(*body, "event: connected\ndata: {\"status\":\"streaming\"}\n\n: heartbeat\n\n: heartbeat\n\n");
}

TEST_F(StreamServerTest, ClientThatGoesAwayIsNoLongerASubscriber) {
  StreamServerConfig config;
  // Far longer than the test needs, so a Stop that waited for a vanished stream could not be
  // mistaken for a quick one.
  config.stop_limit = 60s;
  auto& server = start(config);
  { auto gone = subscribe(); }
  auto staying = subscribe();
  // The closed stream's end is noticed by its read; give it a moment, then
  // broadcasting must still work and reach the stream that stayed.
  std::this_thread::sleep_for(100ms);
  server.BroadcastNotification("pods.changed", boost::json::parse("{}"));
  EXPECT_TRUE(staying->read_until("event: pods:changed\ndata: {}\n\n").has_value());
  // Stop does not wait for the stream that went away: it ends before the stop limit.
  staying.reset();
  auto before = Clock::now();
  server.Stop();
  EXPECT_LT(Clock::now() - before, config.stop_limit);
}

TEST_F(StreamServerTest, StopWaitsForOpenStreamsUpToTheLimitThenClosesThem) {
  // The default limit of 2 s. Stop sets its deadline after `before` is taken, so a full wait
  // cannot measure shorter than the limit.
  const StreamServerConfig config;
  auto& server = start(config);
  auto client = subscribe();
  auto before = Clock::now();
  server.Stop();
  EXPECT_GE(Clock::now() - before, config.stop_limit);
  // The stream never ends by itself: without the limit Stop would wait for
  // ever. Ended by it, the stream is closed when Stop returns.
  EXPECT_TRUE(client->closed_by_server(10s));
  // GetPort still gives the old port after Stop, so this tries the very address that was served
  // and must find nobody listening.
  EXPECT_FALSE(HttpTestClient(server.GetPort()).connected());
}

TEST_F(StreamServerTest, StopClosesIdleConnectionsAtOnce) {
  StreamServerConfig config;
  config.stop_limit = 60s;
  auto& server = start(config);
  // Has had one answer and is kept alive, so its session is back in the read for a next request,
  // unlike the silent connection below, which never had one.
  HttpTestClient idle(server.GetPort());
  idle.send_get("/healthz");
  ASSERT_TRUE(idle.read_response().has_value());
  HttpTestClient silent(server.GetPort());  // connected, never sends
  // Copied before Stop, to be compared at the end with what the stopped server reports.
  auto port = server.GetPort();
  auto before = Clock::now();
  server.Stop();
  // Before the stop limit a waited-for connection would get.
  EXPECT_LT(Clock::now() - before, config.stop_limit);
  EXPECT_TRUE(idle.closed_by_server(10s));
  EXPECT_TRUE(silent.closed_by_server(10s));
  // The listener must be gone too, not only the connections it had accepted.
  EXPECT_FALSE(HttpTestClient(port).connected());
  // A second Stop does nothing; the port is still reported.
  server.Stop();
  EXPECT_EQ(server.GetPort(), port);
}

TEST_F(StreamServerTest, IdleConnectionIsClosedAfterTheRequestReadLimit) {
  StreamServerConfig config;
  // The same limit covers a connection that has sent nothing, since the session sets it before
  // each read.
  config.request_read_limit = 200ms;
  auto& server = start(config);
  HttpTestClient silent(server.GetPort());
  auto before = Clock::now();
  EXPECT_TRUE(silent.closed_by_server(8s));  // the default limit is 10 s
  // The server may accept, and start its 200 ms, slightly before `before` is taken; the lower
  // bound of 150 ms leaves room for that.
  EXPECT_GE(Clock::now() - before, 150ms);
}

TEST_F(StreamServerTest, StartFailures) {
  // The token is checked before the address is looked at, so this fails without binding anything
  // and the port stays 0.
  StreamServer no_token(pool_.executor(), "");
  auto s = no_token.Start("127.0.0.1:0");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), "stream server authentication token is unavailable");
  EXPECT_EQ(no_token.GetPort(), 0);
  EXPECT_EQ(no_token.Token(), "");

  // A running server holds the port, so the second one, given the same address, has to fail
  // although it sets reuse_address.
  auto& taken = start();
  auto address = "127.0.0.1:" + std::to_string(taken.GetPort());
  StreamServer second(pool_.executor(), token);
  s = second.Start(address);
  ASSERT_FALSE(s.ok());
  // Only the start is compared, because the system's own error text follows the colon and differs
  // between platforms.
  EXPECT_TRUE(s.error().text().starts_with("failed to bind stream server on " + address + ": ")) << s.error().text();
  EXPECT_EQ(second.GetPort(), 0);
  EXPECT_EQ(second.Token(), token);
  // Broadcasts to a server that did not start find nobody and do nothing.
  second.BroadcastNotification("pods.changed", boost::json::parse("{}"));

  // The same server is started again on purpose: the error must be about the address, not "already
  // started", which shows that a failed Start leaves it usable.
  s = second.Start("nonsense");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), "failed to bind stream server on nonsense: missing port in address");
}

TEST_F(StreamServerTest, EmptyAddressMeansLoopbackWithAChosenPort) {
  // Built here because start() passes an explicit address, and the empty one is what is tested.
  server_ = std::make_unique<StreamServer>(pool_.executor(), token);
  ASSERT_TRUE(server_->Start("").ok());
  EXPECT_GT(server_->GetPort(), 0);
  HttpTestClient client(server_->GetPort());
  client.send_get("/healthz");
  auto res = client.read_response();
  ASSERT_TRUE(res.has_value());
  EXPECT_EQ(res->body(), "ok");
}

TEST_F(StreamServerTest, LogsTheAddressButNeverTheToken) {
  auto& server = start();
  const std::string bearer = "Authorization: Bearer " + token + "\r\n";
  // Three ways a token could reach the log: in an accepted request, with an unknown path, and as a
  // wrong token made of the right one's first 10 characters. Each request also carries the full
  // token in its header.
  for (const auto& target : {"/api/stream/events?token=" + token, "/api/stream/x?token=" + token,
                             "/api/stream/events?token=" + token.substr(0, 10)}) {
    HttpTestClient client(server.GetPort());
    client.send_get(target, bearer);
    // The result does not matter; the read only waits until the server has handled the request, so
    // that anything it logs on the way is written.
    client.read_header();
  }
  server.Stop();
  auto log = log_text();
  EXPECT_NE(log.find("[stream-server] "), std::string::npos) << log;
  // The line break after the port makes sure that the number is matched whole and ends the line.
  EXPECT_NE(log.find("Local streaming server active on http://127.0.0.1:" + std::to_string(server.GetPort()) + "\n"),
            std::string::npos)
      << log;
  // Looking for the first 10 characters also catches a shortened token, and the partial one from
  // the third request.
  EXPECT_EQ(log.find(token.substr(0, 10)), std::string::npos) << log;
}

TEST(NewStreamServer, MakesAFreshTokenPerServer) {
  // Never run: creating a server starts no task, and destroying one that was not started returns
  // from Stop at once.
  asio::io_context io;
  auto a = NewStreamServer(io.get_executor());
  auto b = NewStreamServer(io.get_executor());
  // An empty token, which is what a failed random source leaves, would fail here before the two
  // are compared.
  EXPECT_EQ(a->Token().size(), 64u);
  EXPECT_NE(a->Token(), b->Token());
  EXPECT_EQ(a->GetPort(), 0);
}

}  // namespace
}  // namespace lumavane::stream
