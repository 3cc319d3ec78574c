// "/api/stream/logs" (and the terminal's stop) on a real loopback listener,
// with an in-process API server answering the cluster requests.

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>

#include "kube/transport/testing/test_server.hpp"
#include "stream/log_request.hpp"
#include "stream/stream_server.hpp"
#include "stream/testing/http_test_client.hpp"
#include "stream/testing/test_pool.hpp"

namespace lumavane::stream {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using namespace std::chrono_literals;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;
using kube::testing::TestServer;
using testing::HttpTestClient;

const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

using testing::Pool;

// Every context leads to the fake API server, or fails when told to.
class FakeClusters final : public ClusterAccess {
 public:
  explicit FakeClusters(std::string port) : port_(std::move(port)) {}
  Result<std::shared_ptr<kube::StreamClient>> stream_client(const std::string& context,
                                                            asio::any_io_executor executor) override {
    contexts.push_back(context);
    if (failure) return *failure;
    kube::TransportConfig config;
    config.scheme = "http";
    config.host = "127.0.0.1";
    config.port = port_;
    return kube::StreamClient::create(std::move(executor), config);
  }
  std::vector<std::string> contexts;
  std::optional<Error> failure;

 private:
  std::string port_;
};

std::string status_body(unsigned code, const std::string& reason, const std::string& message) {
  return R"({"kind":"Status","apiVersion":"v1","status":"Failure","code":)" + std::to_string(code) + R"(,"reason":")" +
         reason + R"(","message":")" + message + R"("})";
}

class LogsStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = std::make_unique<TestServer>(TestServer::Options{.tls = false}, [this](const RecordedRequest& r) {
      std::lock_guard lock(mu_);
      return answer_(r);
    });
    clusters_ = std::make_shared<FakeClusters>(api_->port());
    server_ = std::make_unique<StreamServer>(pool_.executor(), token, StreamServerConfig{}, clusters_);
    ASSERT_TRUE(server_->Start("127.0.0.1:0").ok());
  }
  void TearDown() override { server_.reset(); }

  void answer_with(std::function<TestResponse(const RecordedRequest&)> answer) {
    std::lock_guard lock(mu_);
    answer_ = std::move(answer);
  }

  std::unique_ptr<HttpTestClient> open(const std::string& query) {
    auto client = std::make_unique<HttpTestClient>(server_->GetPort());
    client->send_get("/api/stream/logs?token=" + token + "&" + query);
    return client;
  }

  // The API server's request target for one stream that was read to its end.
  std::string log_target_for(const std::string& query) {
    auto client = open(query);
    auto head = client->read_header();
    EXPECT_TRUE(head.has_value());
    EXPECT_TRUE(client->read_until("event: end").has_value()) << query;
    auto seen = api_->requests();
    return seen.empty() ? "" : seen.back().target;
  }

  Pool pool_;
  std::mutex mu_;
  std::function<TestResponse(const RecordedRequest&)> answer_ = [](const RecordedRequest&) {
    TestResponse r;
    r.body = "one\n";
    return r;
  };
  std::unique_ptr<TestServer> api_;
  std::shared_ptr<FakeClusters> clusters_;
  std::unique_ptr<StreamServer> server_;
};

TEST_F(LogsStreamTest, QueryBecomesTheApiServersLogRequest) {
  const std::string base = "/api/v1/namespaces/shop/pods/web-1/log?";
  struct Case {
    std::string query;
    std::string target;
  } cases[] = {
      {"namespace=shop&pod=web-1", base + "tailLines=500"},
      {"namespace=shop&pod=web-1&container=app&tailLines=7", base + "container=app&tailLines=7"},
      {"namespace=shop&pod=web-1&tailLines=%2B12", base + "tailLines=12"},
      {"namespace=shop&pod=web-1&tailLines=0", base + "tailLines=500"},
      {"namespace=shop&pod=web-1&tailLines=-3", base + "tailLines=500"},
      {"namespace=shop&pod=web-1&tailLines=ten", base + "tailLines=500"},
      {"namespace=shop&pod=web-1&tailLines=99999999999999999999", base + "tailLines=500"},
      {"namespace=shop&pod=web-1&follow=TRUE&timestamps=1&previous=yes", base + "tailLines=500"},
      {"namespace=shop&pod=web-1&follow=true&timestamps=true", base + "follow=true&tailLines=500&timestamps=true"},
      {"namespace=shop&pod=web-1&previous=true", base + "previous=true&tailLines=500"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_target_for(c.query), c.target) << c.query;
}

TEST_F(LogsStreamTest, ContextGoesToTheClusterAccessAndEmptyMeansCurrent) {
  log_target_for("namespace=n&pod=p");
  log_target_for("namespace=n&pod=p&context=kind-dev");
  EXPECT_EQ(clusters_->contexts, (std::vector<std::string>{"", "kind-dev"}));
}

TEST_F(LogsStreamTest, WholeLogIsInitLinesAsJsonStringsThenEnd) {
  answer_with([](const RecordedRequest&) {
    TestResponse r;
    r.body = "plain\nsay \"hi\" \\ done\r\n\ttab\n";
    return r;
  });
  auto client = open("namespace=n&pod=p");
  auto head = client->read_header();
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->result(), http::status::ok);
  EXPECT_EQ((*head)[http::field::content_type], "text/event-stream; charset=utf-8");
  EXPECT_EQ((*head)[http::field::cache_control], "no-cache, no-transform");
  EXPECT_EQ((*head)["X-Accel-Buffering"], "no");
  auto body = client->read_until("event: end\ndata: {}\n\n");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body,
            "event: init\ndata: {\"container\":\"\",\"pod\":\"p\"}\n\n"
            "data: \"plain\"\n\n"
            "data: \"say \\\"hi\\\" \\\\ done\"\n\n"
            "data: \"\\ttab\"\n\n"
            "event: end\ndata: {}\n\n");
  auto decoded = boost::json::parse(R"("say \"hi\" \\ done")");
  EXPECT_EQ(decoded.as_string(), "say \"hi\" \\ done");
  EXPECT_TRUE(client->closed_by_server());
}

// A burst followed by silence: the last, partial batch goes out 25 ms after
// its first line, not when the next line happens to arrive.
TEST_F(LogsStreamTest, FollowedBurstIsDeliveredWholeBeforeTheNextLine) {
  std::promise<void> release;
  std::shared_future<void> later = release.get_future().share();
  answer_with([later](const RecordedRequest&) {
    std::string burst;
    for (int i = 0; i < 100; ++i) burst += "line-" + std::to_string(i) + "\n";
    TestResponse r;
    r.chunks = {burst, "next\n"};
    r.before_last_chunk = later;
    return r;
  });
  auto client = open("namespace=n&pod=p&follow=true");
  ASSERT_TRUE(client->read_header().has_value());
  // The server holds "next" back for up to 5 s: a batch that waited for the
  // next line would not be here within 4 s.
  auto body = client->read_until("data: \"line-99\"\n\n", 4s);
  release.set_value();
  ASSERT_TRUE(body.has_value()) << client->body();
  EXPECT_EQ(body->find("next"), std::string::npos);
  auto rest = client->read_until("event: end");
  ASSERT_TRUE(rest.has_value());
  EXPECT_LT(rest->find("line-99"), rest->find("data: \"next\""));
}

TEST_F(LogsStreamTest, LineLongerThanOneMebibyteEndsTheStreamAfterTheEarlierLines) {
  answer_with([](const RecordedRequest&) {
    TestResponse r;
    r.body = "before\n" + std::string(1024 * 1024 + 1, 'x') + "\nafter\n";
    return r;
  });
  auto client = open("namespace=n&pod=p");
  ASSERT_TRUE(client->read_header().has_value());
  auto body = client->read_until("event: end");
  ASSERT_TRUE(body.has_value());
  EXPECT_NE(body->find("data: \"before\""), std::string::npos);
  EXPECT_EQ(body->find("xxxx"), std::string::npos);
  EXPECT_EQ(body->find("after"), std::string::npos);
}

TEST_F(LogsStreamTest, FailureAnswers) {
  const std::string no_previous =
      status_body(400, "BadRequest", "previous terminated container \\\"app\\\" in pod \\\"p\\\" not found");
  const std::string no_pod = status_body(404, "NotFound", "pods \\\"p\\\" not found");
  struct Case {
    const char* name;
    std::string query;
    unsigned api_status;
    std::string api_body;
    std::optional<Error> access_failure;
    unsigned status;
    std::string body;
  } cases[] = {
      {"no token", "", 200, "", std::nullopt, 401, "unauthorized\n"},
      {"no pod", "namespace=n", 200, "", std::nullopt, 400, "namespace and pod query parameters are required\n"},
      {"no namespace", "pod=p", 200, "", std::nullopt, 400, "namespace and pod query parameters are required\n"},
      {"no client", "namespace=n&pod=p", 200, "", Error("context \"gone\" does not exist"), 502,
       "Cluster connection failed: context \"gone\" does not exist\n"},
      {"missing pod", "namespace=n&pod=p", 404, no_pod, std::nullopt, 502,
       "Failed to open K8s log stream: pods \"p\" not found\n"},
      {"missing pod with previous stays an error", "namespace=n&pod=p&previous=true", 404, no_pod, std::nullopt, 502,
       "Failed to open K8s log stream: pods \"p\" not found\n"},
      {"no previous container without previous", "namespace=n&pod=p", 400, no_previous, std::nullopt, 502,
       "Failed to open K8s log stream: previous terminated container \"app\" in pod \"p\" not found\n"},
  };
  for (const auto& c : cases) {
    clusters_->failure = c.access_failure;
    answer_with([&c](const RecordedRequest&) {
      TestResponse r;
      r.status = c.api_status;
      r.headers = {{"Content-Type", "application/json"}};
      r.body = c.api_body;
      return r;
    });
    auto client = std::make_unique<HttpTestClient>(server_->GetPort());
    const std::string auth = std::string(c.name) == "no token" ? "" : "token=" + token + "&";
    client->send_get("/api/stream/logs?" + auth + c.query);
    auto res = client->read_response();
    ASSERT_TRUE(res.has_value()) << c.name;
    EXPECT_EQ(res->result_int(), c.status) << c.name;
    EXPECT_EQ(res->body(), c.body) << c.name;
  }
}

TEST_F(LogsStreamTest, NoPreviousContainerIsAnEmptyLog) {
  answer_with([](const RecordedRequest&) {
    TestResponse r;
    r.status = 400;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = status_body(400, "BadRequest", "previous terminated container \\\"app\\\" in pod \\\"p\\\" not found");
    return r;
  });
  auto client = open("namespace=n&pod=p&container=app&previous=true");
  auto head = client->read_header();
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->result(), http::status::ok);
  EXPECT_EQ((*head)[http::field::content_type], "text/event-stream; charset=utf-8");
  EXPECT_EQ((*head)["X-Accel-Buffering"], "");
  auto body = client->read_until("event: end\ndata: {}\n\n");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, "event: init\ndata: {\"container\":\"app\",\"pod\":\"p\"}\n\nevent: end\ndata: {}\n\n");
}

// A terminal whose exec the API server has not answered yet: Stop closes it
// at once instead of waiting for it, and the pending exec is given up.
TEST_F(LogsStreamTest, StopDoesNotWaitForAnOpenTerminal) {
  // A stop that waited would wait for the stop limit or the API server's
  // answer, both a minute away.
  server_.reset();
  StreamServerConfig config;
  config.stop_limit = 60s;
  server_ = std::make_unique<StreamServer>(pool_.executor(), token, config, clusters_);
  ASSERT_TRUE(server_->Start("127.0.0.1:0").ok());
  answer_with([](const RecordedRequest&) {
    TestResponse r;
    r.delay = 60s;
    r.status = 500;
    return r;
  });
  asio::io_context io;
  boost::beast::websocket::stream<asio::ip::tcp::socket> ws(io);
  ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server_->GetPort())});
  ws.handshake("127.0.0.1", "/api/stream/exec?token=" + token + "&namespace=n&pod=p");
  // The exec request has reached the API server.
  for (int i = 0; i < 2000 && api_->requests().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(api_->requests().empty());
  const auto started = std::chrono::steady_clock::now();
  server_->Stop();
  // Before the stop limit, which the answer's minute outlasts.
  EXPECT_LT(std::chrono::steady_clock::now() - started, config.stop_limit);
  boost::beast::flat_buffer buffer;
  boost::beast::error_code ec;
  ws.read(buffer, ec);
  EXPECT_TRUE(ec) << "the terminal is still open";
}

}  // namespace
}  // namespace lumavane::stream
