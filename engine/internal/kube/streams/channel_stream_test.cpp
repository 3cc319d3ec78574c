// The WebSocket stream against an in-process server: what an API server may
// answer to the upgrade (a refusal with a Status, a 401 before a fresh
// credential, a protocol we did not offer, the older protocol only) and a
// cancellation in the middle of a read.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "kube/rest/api_status.hpp"
#include "kube/streams/exec_session.hpp"
#include "kube/streams/streams_errc.hpp"

namespace lumavane::kube {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using namespace std::chrono_literals;

struct Upgrade {
  std::string authorization;
  std::string offered;  // Sec-WebSocket-Protocol of the request
  std::string target;
};

// What the server does with one upgrade request.
struct Answer {
  unsigned refuse_status = 0;  // answer with this status and `body` instead of upgrading
  std::string body;
  std::string protocol;               // the protocol chosen (may be empty or one not offered)
  std::vector<std::string> messages;  // sent after the upgrade
  bool close_after = false;           // then close; otherwise wait for the client to go
  bool reset_after_close = false;     // drop the connection right after the close message
};

class FakeServer {
 public:
  explicit FakeServer(std::function<Answer(const Upgrade&)> decide)
      : decide_(std::move(decide)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeServer() {
    stopping_ = true;
    boost::system::error_code ignored;
    tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }
  std::string port() const { return std::to_string(acceptor_.local_endpoint().port()); }
  std::vector<Upgrade> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  void serve() {
    std::vector<std::thread> connections;
    while (!stopping_) {
      tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) break;
      connections.emplace_back([this, s = std::move(socket)]() mutable { handle(std::move(s)); });
    }
    for (auto& t : connections) t.join();
  }

  void handle(tcp::socket socket) {
    boost::system::error_code ec;
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> req;
    beast::http::read(socket, buffer, req, ec);
    if (ec) return;
    Upgrade up{std::string(req[beast::http::field::authorization]),
               std::string(req[beast::http::field::sec_websocket_protocol]), std::string(req.target())};
    {
      std::lock_guard lock(mu_);
      seen_.push_back(up);
    }
    Answer answer = decide_(up);
    if (answer.refuse_status != 0) {
      beast::http::response<beast::http::string_body> res{beast::http::status(answer.refuse_status), 11};
      res.set(beast::http::field::content_type, "application/json");
      res.body() = answer.body;
      res.prepare_payload();
      beast::http::write(socket, res, ec);
      return;
    }
    websocket::stream<tcp::socket> ws(std::move(socket));
    ws.set_option(websocket::stream_base::decorator([p = answer.protocol](websocket::response_type& res) {
      if (!p.empty()) res.set(beast::http::field::sec_websocket_protocol, p);
    }));
    ws.accept(req, ec);
    if (ec) return;
    ws.binary(true);
    for (const auto& m : answer.messages) ws.write(asio::buffer(m), ec);
    if (answer.reset_after_close) {
      // A peer that sends its close message and goes without waiting for the answer.
      std::string frame = "\x88\x02\x03\xe8";
      asio::write(ws.next_layer(), asio::buffer(frame), ec);
      // Reset only once the client has answered the close: a reset drops
      // whatever the client's kernel still holds unread, and the test is
      // about the dropped handshake, not about lost messages.
      char reply[64];
      ws.next_layer().read_some(asio::buffer(reply), ec);
      ws.next_layer().set_option(asio::socket_base::linger(true, 0), ec);
      ws.next_layer().close(ec);
      return;
    }
    if (answer.close_after) {
      ws.close(websocket::close_code::normal, ec);
      return;
    }
    // Until the client goes.
    beast::flat_buffer in;
    while (!ec) ws.read(in, ec);
  }

  std::function<Answer(const Upgrade&)> decide_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::vector<Upgrade> seen_;
};

// A credential source whose credential changes once it is invalidated.
class RotatingToken : public CredentialSource {
 public:
  asio::awaitable<Result<Credential>> async_credential(CallContext) override {
    Credential c;
    c.bearer_token = "token-" + std::to_string(generation_);
    co_return c;
  }
  bool invalidate(const Credential& used) override {
    if (used.bearer_token != "token-" + std::to_string(generation_)) return false;
    ++generation_;
    return true;
  }

 private:
  int generation_ = 1;
};

class ChannelStreamTest : public ::testing::Test {
 protected:
  std::shared_ptr<StreamClient> client(const FakeServer& server, std::shared_ptr<CredentialSource> credentials = {}) {
    TransportConfig c;
    c.scheme = "http";
    c.host = "127.0.0.1";
    c.port = server.port();
    if (credentials) {
      c.credentials = std::move(credentials);
    } else {
      c.bearer_token = "static-token";
    }
    auto made = StreamClient::create(io_.get_executor(), c);
    EXPECT_TRUE(made.ok()) << made.error().text();
    return *made;
  }

  // Runs `op` to its end; the WebSocket's idle timer stays queued.
  template <class T>
  T run(asio::awaitable<T> op) {
    std::optional<T> out;
    io_.restart();
    asio::co_spawn(io_, std::move(op), [&](std::exception_ptr e, T value) {
      if (e) std::rethrow_exception(e);
      out = std::move(value);
      io_.stop();
    });
    io_.run();
    return std::move(*out);
  }

  Result<ExecSession> open(StreamClient& c, CallContext ctx) {
    ExecRequest r;
    r.ns = "default";
    r.pod = "demo";
    r.command = {"true"};
    return run(ExecSession::async_exec(std::move(ctx), c, r));
  }

  asio::io_context io_;
};

TEST_F(ChannelStreamTest, OffersV5ThenV4AndTakesTheServersChoice) {
  FakeServer server([](const Upgrade&) {
    Answer a;
    a.protocol = "v4.channel.k8s.io";
    return a;
  });
  auto c = client(server);
  auto session = open(*c, CallContext::with_timeout(5s));
  ASSERT_TRUE(session.ok()) << session.error().text();
  EXPECT_EQ(session->protocol(), ChannelProtocol::v4);
  ASSERT_EQ(server.seen().size(), 1u);
  EXPECT_EQ(server.seen()[0].offered, "v5.channel.k8s.io, v4.channel.k8s.io");
  EXPECT_EQ(server.seen()[0].authorization, "Bearer static-token");
  EXPECT_EQ(server.seen()[0].target, "/api/v1/namespaces/default/pods/demo/exec?command=true&stdout=true&stderr=true");
}

TEST_F(ChannelStreamTest, ProtocolNotOfferedIsRefused) {
  for (std::string chosen : {"", "channel.k8s.io", "v4.base64.channel.k8s.io"}) {
    FakeServer server([chosen](const Upgrade&) {
      Answer a;
      a.protocol = chosen;
      return a;
    });
    auto c = client(server);
    auto session = open(*c, CallContext::with_timeout(5s));
    ASSERT_FALSE(session.ok()) << chosen;
    EXPECT_TRUE(session.error().is(StreamErrc::protocol_not_negotiated)) << session.error().text();
  }
}

TEST_F(ChannelStreamTest, RefusedUpgradeCarriesTheServersStatus) {
  FakeServer server([](const Upgrade&) {
    Answer a;
    a.refuse_status = 403;
    a.body = R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"pods \"demo\" is forbidden: )"
             R"(User \"x\" cannot create resource \"pods/exec\"","reason":"Forbidden","code":403})";
    return a;
  });
  auto c = client(server);
  auto session = open(*c, CallContext::with_timeout(5s));
  ASSERT_FALSE(session.ok());
  EXPECT_TRUE(is_forbidden(session.error())) << session.error().text();
  EXPECT_NE(session.error().text().find("cannot create resource \"pods/exec\""), std::string::npos)
      << session.error().text();
  EXPECT_EQ(session.error().text().find("static-token"), std::string::npos);
}

TEST_F(ChannelStreamTest, UnauthorizedUpgradeIsRetriedOnceWithAFreshCredential) {
  FakeServer server([](const Upgrade& up) {
    Answer a;
    if (up.authorization != "Bearer token-2") {
      a.refuse_status = 401;
      a.body = R"({"kind":"Status","status":"Failure","message":"Unauthorized","reason":"Unauthorized","code":401})";
    } else {
      a.protocol = "v5.channel.k8s.io";
    }
    return a;
  });
  auto c = client(server, std::make_shared<RotatingToken>());
  auto session = open(*c, CallContext::with_timeout(5s));
  ASSERT_TRUE(session.ok()) << session.error().text();
  ASSERT_EQ(server.seen().size(), 2u);
  EXPECT_EQ(server.seen()[0].authorization, "Bearer token-1");
  EXPECT_EQ(server.seen()[1].authorization, "Bearer token-2");
}

TEST_F(ChannelStreamTest, UnauthorizedTwiceIsNotRetriedAgain) {
  FakeServer server([](const Upgrade&) {
    Answer a;
    a.refuse_status = 401;
    return a;
  });
  auto c = client(server, std::make_shared<RotatingToken>());
  auto session = open(*c, CallContext::with_timeout(5s));
  ASSERT_FALSE(session.ok());
  EXPECT_TRUE(is_unauthorized(session.error())) << session.error().text();
  EXPECT_EQ(server.seen().size(), 2u);
}

TEST_F(ChannelStreamTest, CancellationEndsAPendingReadAtOnce) {
  FakeServer server([](const Upgrade&) {
    Answer a;
    a.protocol = "v5.channel.k8s.io";
    a.messages = {std::string("\x01hello", 6)};
    return a;
  });
  auto c = client(server);
  auto ctx = CallContext::background();
  auto session = open(*c, ctx);
  ASSERT_TRUE(session.ok()) << session.error().text();
  auto first = run(session->async_next());
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_EQ(first->data, "hello");

  // The server sends nothing more and keeps the connection: only the
  // cancel can end the read.
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(200ms);
    ctx.cancel();
  });
  auto next = run(session->async_next());
  canceller.join();
  ASSERT_FALSE(next.ok());
  EXPECT_TRUE(next.error().is(CallErrc::cancelled)) << next.error().text();
}

TEST_F(ChannelStreamTest, DeadlineEndsAPendingRead) {
  FakeServer server([](const Upgrade&) {
    Answer a;
    a.protocol = "v5.channel.k8s.io";
    return a;
  });
  auto c = client(server);
  // Long enough for the open on a loaded machine: the read, not the open,
  // must meet the deadline.
  auto session = open(*c, CallContext::with_timeout(2s));
  ASSERT_TRUE(session.ok()) << session.error().text();
  auto next = run(session->async_next());
  ASSERT_FALSE(next.ok());
  EXPECT_TRUE(is_deadline_exceeded(next.error())) << next.error().text();
}

// Everything the server sent before it closed, and how the command ended.
TEST_F(ChannelStreamTest, StatusIsReadWholeWhenTheServerCloses) {
  struct Case {
    const char* name;
    std::vector<std::string> messages;
    std::string output;
    std::optional<int> exit_code;
    std::optional<StreamErrc> error;
  };
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {"status in two messages, output after it",
       {"\x01one "s, "\x03{\"status\":\"Failure\",\"reason\":\"NonZeroExitCode\","s,
        "\x03\"details\":{\"causes\":[{\"reason\":\"ExitCode\",\"message\":\"4\"}]}}"s, "\x01two"s},
       "one two",
       4,
       std::nullopt},
      {"empty messages skipped", {""s, "\x01"s, "\x01x"s, "\x03{\"status\":\"Success\"}"s}, "x", 0, std::nullopt},
      {"closed without a status", {"\x01partial"s}, "partial", std::nullopt, StreamErrc::no_exit_status},
      {"status that is not one",
       {"\x03"
        "exit 3"s},
       "",
       std::nullopt,
       StreamErrc::malformed_status},
  };
  for (const bool reset : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(reset ? "connection dropped after the close message" : "orderly close");
      FakeServer server([&c, reset](const Upgrade&) {
        Answer a;
        a.protocol = "v5.channel.k8s.io";
        a.messages = c.messages;
        a.close_after = true;
        a.reset_after_close = reset;
        return a;
      });
      auto cl = client(server);
      auto session = open(*cl, CallContext::with_timeout(5s));
      ASSERT_TRUE(session.ok()) << c.name << ": " << session.error().text();
      std::string output;
      ExitStatus status;
      for (;;) {
        auto event = run(session->async_next());
        ASSERT_TRUE(event.ok()) << c.name << ": " << event.error().text();
        if (event->kind == ExecEvent::Kind::exited) {
          status = event->status;
          break;
        }
        output += event->data;
      }
      EXPECT_EQ(output, c.output) << c.name;
      EXPECT_EQ(status.exit_code, c.exit_code) << c.name;
      if (c.error) {
        ASSERT_TRUE(status.error.has_value()) << c.name;
        EXPECT_TRUE(status.error->is(*c.error)) << c.name << ": " << status.error->text();
      } else {
        EXPECT_FALSE(status.error.has_value()) << c.name << ": " << status.error->text();
      }
      // The end stays the end.
      auto again = run(session->async_next());
      ASSERT_TRUE(again.ok());
      EXPECT_EQ(again->kind, ExecEvent::Kind::exited) << c.name;
    }
}

}  // namespace
}  // namespace lumavane::kube
