#include "kube/transport/transport.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "calls/call_context.hpp"
#include "kube/transport/dialer.hpp"
#include "kube/transport/proxy.hpp"
#include "kube/transport/rate_limit.hpp"
#include "kube/transport/testing/test_certs.hpp"
#include "kube/transport/testing/test_server.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::kube {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::KeyFormat;
using testing::KeyType;
using testing::RecordedRequest;
using testing::TestResponse;
using testing::TestServer;

const testing::TestPki& pki() {
  static testing::TestPki p;
  return p;
}

TestServer::Options tls_server() { return {true, pki().server().cert_pem, pki().server().key_pem, pki().ca_pem()}; }

TestResponse ok_json(std::string body = R"({"kind":"Status"})") {
  TestResponse r;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

TransportConfig config_for(const TestServer& server) {
  TransportConfig c;
  c.host = "127.0.0.1";
  c.port = server.port();
  c.tls.ca_pem = pki().ca_pem();
  c.qps = 0;
  c.request_timeout = 5s;
  return c;
}

struct Answer {
  unsigned status = 0;
  std::string body;
};

// Runs client coroutines on one io_context, one at a time.
struct Loop {
  asio::io_context io;
  template <class T>
  T run(asio::awaitable<T> op) {
    io.restart();
    auto f = asio::co_spawn(io, std::move(op), asio::use_future);
    io.run();
    return f.get();
  }
};

asio::awaitable<Result<Answer>> async_get(std::shared_ptr<Transport> t, std::string target, CallContext ctx,
                                          std::vector<std::pair<std::string, std::string>> headers) {
  Request req;
  req.message.method(http::verb::get);
  req.message.target(target);
  for (auto& [k, v] : headers) req.message.set(k, v);
  auto reply = co_await t->async_send(ctx, std::move(req));
  if (!reply) co_return std::move(reply).error();
  auto body = co_await reply->async_read_all(1 << 20);
  if (!body) co_return std::move(body).error();
  co_return Answer{reply->status(), std::move(*body)};
}

asio::awaitable<Result<Answer>> async_get(std::shared_ptr<Transport> t, std::string target, CallContext ctx) {
  return async_get(std::move(t), std::move(target), std::move(ctx), {});
}

std::shared_ptr<Transport> make(Loop& loop, TransportConfig c) {
  auto t = Transport::create(loop.io.get_executor(), std::move(c));
  EXPECT_TRUE(t.ok()) << t.error().text();
  return t.ok() ? *t : nullptr;
}

TEST(TransportTest, KeepsOneConnectionAliveAndAddsThePathPrefix) {
  TestServer server(tls_server(), [](const RecordedRequest&) { return ok_json(); });
  Loop loop;
  auto c = config_for(server);
  c.path_prefix = "/k8s/clusters/c-1";
  auto t = make(loop, c);
  for (int i = 0; i < 3; ++i) {
    auto a = loop.run(async_get(t, "/api/v1/pods?limit=1", CallContext::background()));
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a->status, 200u);
  }
  EXPECT_EQ(server.connections(), 1);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].target, "/k8s/clusters/c-1/api/v1/pods?limit=1");
  EXPECT_EQ(reqs[0].header("host"), "127.0.0.1:" + server.port());
  auto stats = t->pool_stats();
  EXPECT_EQ(stats.dialed, 1u);
  EXPECT_EQ(stats.reused, 2u);
  EXPECT_EQ(stats.idle, 1u);
}

// A kept-alive connection serves the event loop that opened it: a request
// running on another loop (another engine thread) opens its own, also when
// it runs on a strand, and each loop then reuses its own.
TEST(TransportTest, ReusesConnectionsOnlyOnTheLoopThatOpenedThem) {
  TestServer server(tls_server(), [](const RecordedRequest&) { return ok_json(); });
  Loop first, second;
  auto t = make(first, config_for(server));
  auto on_strand = [&](Loop& loop) {
    loop.io.restart();
    auto f =
        asio::co_spawn(asio::make_strand(loop.io), async_get(t, "/api", CallContext::background()), asio::use_future);
    loop.io.run();
    return f.get();
  };
  struct Step {
    Loop* loop;
    bool strand;
    std::size_t dialed, reused;
  } steps[] = {
      {&first, false, 1, 0}, {&second, false, 2, 0}, {&first, true, 2, 1}, {&second, true, 2, 2}, {&first, false, 2, 3},
  };
  int i = 0;
  for (const auto& step : steps) {
    auto a = step.strand ? on_strand(*step.loop) : step.loop->run(async_get(t, "/api", CallContext::background()));
    ASSERT_TRUE(a.ok()) << i << ": " << a.error().text();
    auto stats = t->pool_stats();
    EXPECT_EQ(stats.dialed, step.dialed) << i;
    EXPECT_EQ(stats.reused, step.reused) << i;
    ++i;
  }
  EXPECT_EQ(server.connections(), 2);
}

TEST(TransportTest, PlainHttpServers) {
  TestServer server({false, "", "", ""}, [](const RecordedRequest&) { return ok_json("{}"); });
  Loop loop;
  auto c = config_for(server);
  c.scheme = "http";
  auto a = loop.run(async_get(make(loop, c), "/version", CallContext::background()));
  ASSERT_TRUE(a.ok()) << a.error().text();
  EXPECT_EQ(a->body, "{}");
}

TEST(TransportTest, WrappersAddHeadersUnlessAlreadySet) {
  struct Case {
    const char* label;
    std::function<void(TransportConfig&)> configure;
    std::vector<std::pair<std::string, std::string>> preset;
    std::vector<std::pair<std::string, std::vector<std::string>>> want;
  } cases[] = {
      {"bearer token",
       [](TransportConfig& c) { c.bearer_token = "tok"; },
       {},
       {{"authorization", {"Bearer tok"}}, {"user-agent", {"lumavane-engine/0.1.0"}}}},
      {"basic auth",
       [](TransportConfig& c) {
         c.username = "u";
         c.password = "p";
       },
       {},
       {{"authorization", {"Basic dTpw"}}}},
      {"a preset Authorization wins",
       [](TransportConfig& c) { c.bearer_token = "tok"; },
       {{"Authorization", "Bearer mine"}},
       {{"authorization", {"Bearer mine"}}}},
      {"a preset user agent wins",
       [](TransportConfig& c) {},
       {{"User-Agent", "probe/1"}},
       {{"user-agent", {"probe/1"}}, {"authorization", {}}}},
      {"impersonation",
       [](TransportConfig& c) {
         c.impersonate.user = "jane";
         c.impersonate.uid = "42";
         c.impersonate.groups = {"dev", "ops"};
         c.impersonate.extra = {{"acme.com/project", {"a", "b"}}, {"scopes", {"view"}}};
       },
       {},
       {{"impersonate-user", {"jane"}},
        {"impersonate-uid", {"42"}},
        {"impersonate-group", {"dev", "ops"}},
        {"impersonate-extra-acme.com%2fproject", {"a", "b"}},
        {"impersonate-extra-scopes", {"view"}}}},
      {"preset impersonation is left whole",
       [](TransportConfig& c) {
         c.impersonate.user = "jane";
         c.impersonate.groups = {"dev"};
       },
       {{"Impersonate-User", "bob"}},
       {{"impersonate-user", {"bob"}}, {"impersonate-group", {}}}},
  };
  for (const auto& c : cases) {
    TestServer server(tls_server(), [](const RecordedRequest&) { return ok_json(); });
    Loop loop;
    auto cfg = config_for(server);
    c.configure(cfg);
    auto a = loop.run(async_get(make(loop, cfg), "/api", CallContext::background(), c.preset));
    ASSERT_TRUE(a.ok()) << c.label << ": " << a.error().text();
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u) << c.label;
    for (const auto& [name, values] : c.want) {
      EXPECT_EQ(reqs[0].all(name), values) << c.label << " " << name;
    }
  }
}

// Hands out "token-1", "token-2", ... ; invalidation moves on to the next.
class CountingSource : public CredentialSource {
 public:
  explicit CountingSource(bool may_retry) : may_retry_(may_retry) {}
  asio::awaitable<Result<Credential>> async_credential(CallContext) override {
    ++fetches;
    Credential c;
    c.bearer_token = "token-" + std::to_string(current.load());
    co_return c;
  }
  bool invalidate(const Credential& used) override {
    ++invalidations;
    if (used.bearer_token == "token-" + std::to_string(current.load())) ++current;
    return may_retry_;
  }
  std::atomic<int> current{1};
  std::atomic<int> fetches{0};
  std::atomic<int> invalidations{0};

 private:
  bool may_retry_;
};

TEST(TransportTest, CredentialSourceRetriesOnceAfter401) {
  struct Case {
    const char* label;
    bool may_retry;
    bool server_accepts_second;
    unsigned want_status;
    std::vector<std::string> want_tokens;
  } cases[] = {
      {"a fresh credential is accepted", true, true, 200, {"Bearer token-1", "Bearer token-2"}},
      {"one retry only", true, false, 401, {"Bearer token-1", "Bearer token-2"}},
      {"the source says a retry cannot help", false, true, 401, {"Bearer token-1"}},
  };
  for (const auto& c : cases) {
    bool accepts = c.server_accepts_second;
    TestServer server(tls_server(), [accepts](const RecordedRequest& r) {
      if (accepts && r.header("authorization") == "Bearer token-2") return ok_json();
      TestResponse denied;
      denied.status = 401;
      denied.body = R"({"kind":"Status","code":401,"reason":"Unauthorized","message":"Unauthorized"})";
      return denied;
    });
    Loop loop;
    auto cfg = config_for(server);
    auto source = std::make_shared<CountingSource>(c.may_retry);
    cfg.credentials = source;
    auto a = loop.run(async_get(make(loop, cfg), "/api", CallContext::background()));
    ASSERT_TRUE(a.ok()) << c.label << ": " << a.error().text();
    EXPECT_EQ(a->status, c.want_status) << c.label;
    std::vector<std::string> seen;
    for (auto& r : server.requests()) seen.push_back(r.header("authorization"));
    EXPECT_EQ(seen, c.want_tokens) << c.label;
    EXPECT_EQ(source->invalidations.load(), 1) << c.label;
  }
}

TEST(TransportTest, ClientCertificatesInEveryKeyForm) {
  struct Case {
    KeyType type;
    KeyFormat format;
    const char* cn;
  } cases[] = {
      {KeyType::rsa, KeyFormat::pkcs1, "rsa-pkcs1"},         {KeyType::rsa, KeyFormat::pkcs8, "rsa-pkcs8"},
      {KeyType::ecdsa, KeyFormat::sec1, "ecdsa-sec1"},       {KeyType::ecdsa, KeyFormat::pkcs8, "ecdsa-pkcs8"},
      {KeyType::ed25519, KeyFormat::pkcs8, "ed25519-pkcs8"},
  };
  TestServer server(tls_server(), [](const RecordedRequest&) { return ok_json(); });
  for (const auto& c : cases) {
    auto pair = pki().client(c.cn, c.type, c.format);
    Loop loop;
    auto cfg = config_for(server);
    cfg.tls.client_cert_pem = pair.cert_pem;
    cfg.tls.client_key_pem = pair.key_pem;
    auto a = loop.run(async_get(make(loop, cfg), "/api", CallContext::background()));
    ASSERT_TRUE(a.ok()) << c.cn << ": " << a.error().text();
  }
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), std::size(cases));
  for (std::size_t i = 0; i < reqs.size(); ++i) EXPECT_EQ(reqs[i].client_cn, cases[i].cn);
}

TEST(TransportTest, RefusesUnusableClientKeysWhenBuilt) {
  auto good = pki().client("a", KeyType::ecdsa, KeyFormat::pkcs8);
  auto other = pki().client("b", KeyType::ecdsa, KeyFormat::pkcs8);
  auto encrypted = pki().client("c", KeyType::rsa, KeyFormat::encrypted_pkcs8);
  struct Case {
    const char* label;
    std::string cert, key;
  } cases[] = {
      {"encrypted key", encrypted.cert_pem, encrypted.key_pem},
      {"key of another certificate", good.cert_pem, other.key_pem},
      {"certificate without key", good.cert_pem, ""},
      {"garbage", "not a certificate", "not a key"},
  };
  for (const auto& c : cases) {
    TransportConfig cfg;
    cfg.host = "127.0.0.1";
    cfg.port = "6443";
    cfg.tls.client_cert_pem = c.cert;
    cfg.tls.client_key_pem = c.key;
    asio::io_context io;
    auto t = Transport::create(io.get_executor(), cfg);
    ASSERT_FALSE(t.ok()) << c.label;
    EXPECT_TRUE(t.error().is(TransportErrc::invalid_config)) << c.label;
    EXPECT_EQ(t.error().text().find("PRIVATE KEY"), std::string::npos) << c.label;
  }
}

TEST(TransportTest, VerifiesTheServerCertificateAndName) {
  static const std::string other_ca = testing::other_ca_pem();
  struct Case {
    const char* label;
    std::string ca;
    std::string server_name;
    bool insecure;
    bool ok;
  } cases[] = {
      {"IP address in the certificate", pki().ca_pem(), "", false, true},
      {"tls-server-name in the certificate", pki().ca_pem(), "kube.test", false, true},
      {"tls-server-name not in the certificate", pki().ca_pem(), "other.test", false, false},
      {"unknown authority", other_ca, "", false, false},
      {"unknown authority, verification skipped", other_ca, "", true, true},
  };
  TestServer server(tls_server(), [](const RecordedRequest&) { return ok_json(); });
  for (const auto& c : cases) {
    Loop loop;
    auto cfg = config_for(server);
    cfg.tls.ca_pem = c.ca;
    cfg.tls.server_name = c.server_name;
    cfg.tls.insecure_skip_verify = c.insecure;
    auto a = loop.run(async_get(make(loop, cfg), "/api", CallContext::background()));
    EXPECT_EQ(a.ok(), c.ok) << c.label << (a.ok() ? "" : ": " + a.error().text());
    if (!a.ok()) {
      EXPECT_TRUE(a.error().is(TransportErrc::tls_failed)) << c.label;
      EXPECT_TRUE(is_connection_failure(a.error())) << c.label;
      EXPECT_NE(a.error().text().find("certificate verify failed"), std::string::npos) << a.error().text();
    }
  }
}

TEST(TransportTest, TellsConnectionFailuresFromDeadlines) {
  // The server would answer only after a minute, and with a good answer: a
  // request that fails was ended by its limit or its caller.
  TestServer hanging(tls_server(), [](const RecordedRequest& r) {
    TestResponse slow = ok_json();
    if (r.target == "/hang") slow.delay = 60s;
    if (r.target == "/slow-body") {
      slow.chunks = {"{\"items\":[", "1,", "2]}"};
      slow.chunk_delay = 30s;
    }
    return slow;
  });
  enum Want { connection, deadline, cancelled };
  struct Case {
    const char* label;
    std::string port;
    std::string target;
    std::optional<std::chrono::milliseconds> request_timeout;
    bool cancel_early;
    Want want;
  } cases[] = {
      {"nothing listens", testing::closed_port(), "/api", 5000ms, false, connection},
      {"no answer within the request limit", hanging.port(), "/hang", 300ms, false, deadline},
      {"the body is covered by the request limit", hanging.port(), "/slow-body", 1500ms, false, deadline},
      {"the caller cancels", hanging.port(), "/hang", std::nullopt, true, cancelled},
      {"the caller cancels while the body arrives", hanging.port(), "/slow-body", std::nullopt, true, cancelled},
  };
  for (const auto& c : cases) {
    Loop loop;
    auto cfg = config_for(hanging);
    cfg.port = c.port;
    cfg.bearer_token = "s3cr3t-token";
    cfg.request_timeout = c.request_timeout;
    auto t = make(loop, cfg);
    auto ctx = CallContext::background();
    asio::steady_timer canceller(loop.io, 200ms);
    if (c.cancel_early) canceller.async_wait([ctx](auto) { ctx.cancel(); });
    auto a = loop.run(async_get(t, c.target, ctx));
    ASSERT_FALSE(a.ok()) << c.label;
    const auto& e = a.error();
    EXPECT_EQ(is_connection_failure(e), c.want == connection) << c.label << ": " << e.text();
    EXPECT_EQ(e.is(CallErrc::deadline_exceeded), c.want == deadline) << c.label << ": " << e.text();
    EXPECT_EQ(e.is(CallErrc::cancelled), c.want == cancelled) << c.label << ": " << e.text();
    EXPECT_EQ(e.text().find("s3cr3t"), std::string::npos) << c.label;
    EXPECT_NE(e.text().find("GET https://127.0.0.1:" + c.port + c.target), std::string::npos) << e.text();
  }
}

// What each exchange tells the observer: an answer and its status, a wait
// that got nothing (since it began), a connection that failed; nothing for
// the caller's own cancellation or for a probe, which judges itself.
TEST(TransportTest, TellsItsObserverWhatEachExchangeSaysOfTheServer) {
  TestServer server(tls_server(), [](const RecordedRequest& r) {
    TestResponse answer = ok_json();
    if (r.target == "/hang") answer.delay = 60s;
    if (r.target == "/not-ready") answer.status = 503;
    if (r.target == "/slow-body") {
      answer.chunks = {"{\"items\":[", "1,", "2]}"};
      answer.chunk_delay = 30s;
    }
    return answer;
  });
  struct Case {
    const char* label;
    std::string port;
    std::string target;
    std::optional<std::chrono::milliseconds> request_timeout;
    std::optional<std::chrono::milliseconds> answer_timeout;
    std::optional<std::chrono::milliseconds> silence;
    bool cancel_early;
    bool probe;
    std::vector<std::string> told;
    std::optional<TransportErrc> code;
  } cases[] = {
      {"an answer", server.port(), "/api", 5000ms, {}, {}, false, false, {"answered 200"}, {}},
      {"a 5xx is an answer too", server.port(), "/not-ready", 5000ms, {}, {}, false, false, {"answered 503"}, {}},
      {"nothing listens",
       testing::closed_port(),
       "/api",
       5000ms,
       {},
       {},
       false,
       false,
       {"failed"},
       TransportErrc::connect_failed},
      {"no answer within the request limit", server.port(), "/hang", 300ms, {}, {}, false, false, {"unanswered"}, {}},
      {"no answer within a stream's answer limit",
       server.port(),
       "/hang",
       {},
       300ms,
       {},
       false,
       false,
       {"unanswered"},
       TransportErrc::no_answer},
      {"a body silent past its limit",
       server.port(),
       "/slow-body",
       {},
       5000ms,
       300ms,
       false,
       false,
       {"answered 200", "unanswered"},
       TransportErrc::no_answer},
      {"the caller cancels", server.port(), "/hang", {}, {}, {}, true, false, {}, {}},
      {"a probe", server.port(), "/hang", 300ms, {}, {}, false, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Loop loop;
    auto cfg = config_for(server);
    cfg.port = c.port;
    cfg.request_timeout = c.request_timeout;
    cfg.answer_timeout = c.answer_timeout;
    std::vector<std::string> told;
    std::vector<std::chrono::system_clock::time_point> since;
    cfg.observer = [&](const Outcome& o) {
      since.push_back(o.since);
      switch (o.kind) {
        case Outcome::Kind::answered:
          told.push_back("answered " + std::to_string(o.status));
          break;
        case Outcome::Kind::unanswered:
          told.push_back("unanswered");
          break;
        case Outcome::Kind::failed:
          told.push_back("failed");
          break;
      }
    };
    auto t = make(loop, cfg);
    auto ctx = CallContext::background();
    asio::steady_timer canceller(loop.io, 200ms);
    if (c.cancel_early) canceller.async_wait([ctx](auto) { ctx.cancel(); });
    const auto sent = std::chrono::system_clock::now();
    auto got = loop.run([&]() -> asio::awaitable<Result<std::string>> {
      Request req;
      req.message.method(http::verb::get);
      req.message.target(c.target);
      req.probe = c.probe;
      auto reply = co_await t->async_send(ctx, std::move(req));
      if (!reply) co_return std::move(reply).error();
      if (c.silence) reply->limit_silence(*c.silence);
      co_return co_await reply->async_read_all(1 << 20);
    }());
    EXPECT_EQ(told, c.told);
    if (!told.empty() && told.back() == "unanswered") {
      // Since the request went out, or since the body's last bytes.
      EXPECT_GE(since.back(), sent);
      EXPECT_LE(since.back(), std::chrono::system_clock::now());
    }
    if (c.code) {
      ASSERT_FALSE(got.ok());
      EXPECT_TRUE(got.error().is(*c.code)) << got.error().text();
      EXPECT_NE(got.error().text().find("GET https://127.0.0.1:" + c.port + c.target), std::string::npos)
          << got.error().text();
    }
  }
}

// A client whose server went silent drops its idle connections and ends
// what it waits for, as a lost connection.
TEST(TransportTest, SeveringEndsEveryExchangeInFlightAndEmptiesThePool) {
  TestServer server(tls_server(), [](const RecordedRequest& r) {
    TestResponse answer = ok_json();
    if (r.target == "/watch") {
      answer.chunks = {"{}\n", "{}\n"};
      answer.chunk_delay = 30s;
    }
    return answer;
  });
  Loop loop;
  auto cfg = config_for(server);
  cfg.request_timeout.reset();
  auto t = make(loop, cfg);
  asio::steady_timer sever(loop.io, 300ms);
  std::size_t idle_before = 0;
  auto got = loop.run([&]() -> asio::awaitable<Result<std::string>> {
    Request req;
    req.message.method(http::verb::get);
    req.message.target("/watch");
    auto reply = co_await t->async_send(CallContext::background(), std::move(req));
    if (!reply) co_return std::move(reply).error();
    // Beside the stream, a connection that went back to the pool.
    auto other = co_await async_get(t, "/api", CallContext::background());
    if (!other) co_return std::move(other).error();
    idle_before = t->pool_stats().idle;
    sever.async_wait([&t](auto) { t->sever(); });
    co_return co_await reply->async_read_all(1 << 20);
  }());
  EXPECT_EQ(idle_before, 1u);
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().is(TransportErrc::connection_lost)) << got.error().text();
  EXPECT_NE(got.error().text().find("the server stopped answering"), std::string::npos) << got.error().text();
  EXPECT_EQ(t->pool_stats().idle, 0u);
  // The client goes on with new connections.
  ASSERT_TRUE(loop.run(async_get(t, "/api", CallContext::background())).ok());
  EXPECT_EQ(server.connections(), 3);
}

// Every connection to a server carries short keep-alive timers, so the
// kernel finds a peer that went away without a word.
TEST(TransportTest, ConnectionsKeepShortKeepAliveTimers) {
  TestServer server({false, "", "", ""}, [](const RecordedRequest&) { return ok_json(); });
  Loop loop;
  DialPlan plan;
  plan.use_tls = false;
  plan.host = "127.0.0.1";
  plan.port = server.port();
  auto stream = loop.run(async_dial(loop.io.get_executor(), plan));
  ASSERT_TRUE(stream.ok()) << stream.error().text();
  const int fd = stream->tcp().socket().native_handle();
  const auto option = [fd](int level, int name) {
    int value = 0;
    socklen_t size = sizeof value;
    EXPECT_EQ(::getsockopt(fd, level, name, &value, &size), 0);
    return value;
  };
  EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 10);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 5);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 25000);
}

TEST(TransportTest, StreamedBodiesAreReadAsTheyArrive) {
  std::promise<void> first_seen;
  std::shared_future<void> gate = first_seen.get_future().share();
  TestServer server(tls_server(), [gate](const RecordedRequest&) {
    TestResponse r;
    r.chunks = {"first\n", "second\n"};
    r.before_last_chunk = gate;
    return r;
  });
  Loop loop;
  auto cfg = config_for(server);
  cfg.request_timeout.reset();
  auto t = make(loop, cfg);
  auto got = loop.run([&]() -> asio::awaitable<Result<std::vector<std::string>>> {
    Request req;
    req.message.method(http::verb::get);
    req.message.target("/api/v1/namespaces/a/pods/p/log?follow=true");
    auto reply = co_await t->async_send(CallContext::background(), std::move(req));
    if (!reply) co_return std::move(reply).error();
    std::vector<std::string> pieces;
    char buf[64];
    for (;;) {
      auto n = co_await reply->async_read_some(asio::buffer(buf));
      if (!n) co_return std::move(n).error();
      if (*n == 0) break;
      pieces.emplace_back(buf, *n);
      // The server holds "second" back until this is set.
      if (pieces.size() == 1) first_seen.set_value();
    }
    co_return pieces;
  }());
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, (std::vector<std::string>{"first\n", "second\n"}));
  // The connection went back to the pool once the body ended.
  EXPECT_EQ(t->pool_stats().idle, 1u);
}

TEST(TransportTest, ReconnectsWhenTheServerClosedAnIdleConnection) {
  TestServer server(tls_server(), [](const RecordedRequest&) {
    TestResponse r = ok_json();
    r.close_after = true;
    return r;
  });
  Loop loop;
  auto t = make(loop, config_for(server));
  for (int i = 0; i < 3; ++i) {
    auto a = loop.run(async_get(t, "/api", CallContext::background()));
    ASSERT_TRUE(a.ok()) << i << ": " << a.error().text();
  }
  EXPECT_EQ(server.connections(), 3);
}

TEST(TransportTest, TunnelsThroughAnHttpProxy) {
  TestServer server(tls_server(), [](const RecordedRequest&) { return ok_json(); });
  testing::TestProxy proxy;
  Loop loop;
  auto cfg = config_for(server);
  cfg.tls.server_name = "kube.test";
  cfg.proxy_url = "http://user:p%40ss@127.0.0.1:" + proxy.port();
  auto a = loop.run(async_get(make(loop, cfg), "/api", CallContext::background()));
  ASSERT_TRUE(a.ok()) << a.error().text();
  auto connects = proxy.connects();
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].first, "127.0.0.1:" + server.port());
  EXPECT_EQ(connects[0].second, "Basic dXNlcjpwQHNz");  // user:p@ss

  testing::TestProxy refusing(407);
  cfg.proxy_url = "http://user:secret@127.0.0.1:" + refusing.port();
  auto refused = loop.run(async_get(make(loop, cfg), "/api", CallContext::background()));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().is(TransportErrc::connect_failed)) << refused.error().text();
  EXPECT_NE(refused.error().text().find("407"), std::string::npos);
  EXPECT_EQ(refused.error().text().find("secret"), std::string::npos);
}

TEST(TransportTest, ParsesProxyUrls) {
  struct Case {
    const char* url;
    const char* host;
    const char* port;
    bool auth;
  } good[] = {
      {"http://proxy.corp:3128", "proxy.corp", "3128", false},
      {"http://proxy.corp", "proxy.corp", "80", false},
      {"http://u:p@[::1]:8080/", "::1", "8080", true},
  };
  for (const auto& c : good) {
    auto p = parse_proxy_url(c.url);
    ASSERT_TRUE(p.ok()) << c.url << ": " << p.error().text();
    EXPECT_EQ(p->host, c.host);
    EXPECT_EQ(p->port, c.port);
    EXPECT_EQ(!p->authorization.empty(), c.auth);
  }
  for (const char* bad :
       {"https://proxy:443", "socks5://proxy:1080", "proxy:3128", "http://:3128", "http://p:0", "http://u:pw@p/path"}) {
    auto p = parse_proxy_url(bad);
    ASSERT_FALSE(p.ok()) << bad;
    EXPECT_EQ(p.error().text().find("pw"), std::string::npos);
  }
}

TEST(TransportTest, TokenBucketAllowsBurstsThenPaces) {
  using Clock = TokenBucket::Clock;
  auto t0 = Clock::time_point{} + 1h;
  TokenBucket bucket(10, 3, t0);
  struct Step {
    std::chrono::milliseconds at;
    std::chrono::milliseconds wait;
  } steps[] = {
      {0ms, 0ms},    {0ms, 0ms},    {0ms, 0ms},  // the burst
      {0ms, 100ms},                              // one token every 100 ms
      {0ms, 200ms},                              // queued behind the previous one
      {1000ms, 0ms},                             // refilled (to at most the burst)
      {1000ms, 0ms}, {1000ms, 0ms}, {1000ms, 100ms},
  };
  for (const auto& s : steps) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(bucket.reserve(t0 + s.at));
    EXPECT_NEAR(wait.count(), s.wait.count(), 1) << "at " << s.at.count();
  }
}

TEST(TransportTest, RateLimitPacesRequestsAndRespectsDeadlines) {
  TestServer server(tls_server(), [](const RecordedRequest&) { return ok_json(); });
  Loop loop;
  auto cfg = config_for(server);
  cfg.qps = 10;
  cfg.burst = 1;
  auto t = make(loop, cfg);
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.run(async_get(t, "/api", CallContext::background())).ok());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 190ms);

  // One token every 100 s: after the burst, a request whose deadline comes
  // first gives up at once, however slowly the earlier ones went.
  cfg.qps = 0.01;
  auto sparse = make(loop, cfg);
  ASSERT_TRUE(loop.run(async_get(sparse, "/api", CallContext::background())).ok());
  auto hurried = loop.run(async_get(sparse, "/api", CallContext::with_timeout(5s)));
  ASSERT_FALSE(hurried.ok());
  EXPECT_TRUE(hurried.error().is(CallErrc::deadline_exceeded)) << hurried.error().text();
  EXPECT_NE(hurried.error().text().find("client rate limiter"), std::string::npos) << hurried.error().text();
}

TEST(TransportTest, UpgradeConnectionsCarryTheRequestHeaders) {
  TestServer server(tls_server(), [](const RecordedRequest&) {
    TestResponse r;
    r.status = 400;
    r.body = "no upgrade here";
    return r;
  });
  Loop loop;
  auto cfg = config_for(server);
  cfg.path_prefix = "/prefix";
  cfg.bearer_token = "tok";
  cfg.impersonate.user = "jane";
  auto t = make(loop, cfg);
  auto status = loop.run([&]() -> asio::awaitable<Result<unsigned>> {
    auto up =
        co_await t->async_connect_upgrade(CallContext::background(), "/api/v1/namespaces/a/pods/p/exec?command=sh");
    if (!up) co_return std::move(up).error();
    EXPECT_TRUE(up->stream->is_tls());
    auto req = up->request;
    req.set(http::field::upgrade, "websocket");
    auto [wec, w] = co_await http::async_write(*up->stream, req, asio::as_tuple(asio::use_awaitable));
    if (wec) co_return Error(wec.message());
    boost::beast::flat_buffer buf;
    http::response<http::string_body> res;
    auto [rec, r] = co_await http::async_read(*up->stream, buf, res, asio::as_tuple(asio::use_awaitable));
    if (rec) co_return Error(rec.message());
    co_return res.result_int();
  }());
  ASSERT_TRUE(status.ok()) << status.error().text();
  EXPECT_EQ(*status, 400u);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/prefix/api/v1/namespaces/a/pods/p/exec?command=sh");
  EXPECT_EQ(reqs[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(reqs[0].header("impersonate-user"), "jane");
  EXPECT_EQ(reqs[0].header("upgrade"), "websocket");
  EXPECT_EQ(t->pool_stats().dialed, 1u);
  EXPECT_EQ(t->pool_stats().idle, 0u);
}

TEST(TransportTest, UpgradedStreamsCarryAWebSocket) {
  TestServer server(tls_server(), [](const RecordedRequest&) {
    TestResponse r;
    r.websocket_echo = true;
    return r;
  });
  Loop loop;
  auto cfg = config_for(server);
  cfg.bearer_token = "tok";
  auto t = make(loop, cfg);
  auto echoed = loop.run([&]() -> asio::awaitable<Result<std::string>> {
    auto up = co_await t->async_connect_upgrade(CallContext::background(), "/api/v1/namespaces/a/pods/p/exec");
    if (!up) co_return std::move(up).error();
    boost::beast::websocket::stream<ServerStream> ws(std::move(*up->stream));
    auto headers = up->request;
    ws.set_option(
        boost::beast::websocket::stream_base::decorator([headers](boost::beast::websocket::request_type& req) {
          for (const auto& f : headers) {
            if (f.name() != http::field::host) req.set(f.name_string(), f.value());
          }
        }));
    auto [hec] = co_await ws.async_handshake(std::string(headers[http::field::host]), std::string(headers.target()),
                                             asio::as_tuple(asio::use_awaitable));
    if (hec) co_return Error(hec.message());
    ws.text(true);
    auto [wec, w] = co_await ws.async_write(asio::buffer(std::string("ping")), asio::as_tuple(asio::use_awaitable));
    if (wec) co_return Error(wec.message());
    boost::beast::flat_buffer buf;
    auto [rec, r] = co_await ws.async_read(buf, asio::as_tuple(asio::use_awaitable));
    if (rec) co_return Error(rec.message());
    auto [cec] =
        co_await ws.async_close(boost::beast::websocket::close_code::normal, asio::as_tuple(asio::use_awaitable));
    if (cec) co_return Error(cec.message());
    co_return boost::beast::buffers_to_string(buf.data());
  }());
  ASSERT_TRUE(echoed.ok()) << echoed.error().text();
  EXPECT_EQ(*echoed, "ping");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(reqs[0].header("upgrade"), "websocket");
}

// Whether the upgraded connection's executor is `expected`.
asio::awaitable<Result<bool>> async_upgrade_runs_on(std::shared_ptr<Transport> t, asio::any_io_executor expected) {
  auto up = co_await t->async_connect_upgrade(CallContext::background(), "/api/v1/namespaces/a/pods/p/exec");
  if (!up) co_return std::move(up).error();
  co_return up->stream->get_executor() == expected;
}

// A terminal reads and writes its upgraded connection at once from one
// strand of a loop that may run on several threads: the connection's own
// work must run on that strand too, never on the bare loop.
TEST(TransportTest, AnUpgradedConnectionRunsOnTheCallersStrand) {
  TestServer server(tls_server(), [](const RecordedRequest&) {
    TestResponse r;
    r.websocket_echo = true;
    return r;
  });
  Loop loop;
  auto t = make(loop, config_for(server));
  auto strand = asio::make_strand(loop.io);
  loop.io.restart();
  auto f = asio::co_spawn(strand, async_upgrade_runs_on(t, strand), asio::use_future);
  loop.io.run();
  auto same = f.get();
  ASSERT_TRUE(same.ok()) << same.error().text();
  EXPECT_TRUE(*same);
}

TEST(TransportTest, RejectsContradictoryConfigurationOnce) {
  auto base = [] {
    TransportConfig c;
    c.host = "127.0.0.1";
    c.port = "6443";
    return c;
  };
  struct Case {
    const char* label;
    std::function<void(TransportConfig&)> change;
  } cases[] = {
      {"token and basic auth",
       [](TransportConfig& c) {
         c.bearer_token = "t";
         c.username = "u";
       }},
      {"token and credential source",
       [](TransportConfig& c) {
         c.bearer_token = "t";
         c.credentials = std::make_shared<CountingSource>(true);
       }},
      {"no host", [](TransportConfig& c) { c.host.clear(); }},
      {"port not a number", [](TransportConfig& c) { c.port = "64x"; }},
      {"port out of range", [](TransportConfig& c) { c.port = "70000"; }},
      {"scheme", [](TransportConfig& c) { c.scheme = "ftp"; }},
      {"prefix with trailing slash", [](TransportConfig& c) { c.path_prefix = "/a/"; }},
      {"prefix with a query", [](TransportConfig& c) { c.path_prefix = "/a?b"; }},
      {"socks proxy", [](TransportConfig& c) { c.proxy_url = "socks5://p:1080"; }},
      {"CA data that holds no certificate", [](TransportConfig& c) { c.tls.ca_pem = "garbage"; }},
  };
  for (const auto& c : cases) {
    auto cfg = base();
    c.change(cfg);
    asio::io_context io;
    auto t = Transport::create(io.get_executor(), cfg);
    ASSERT_FALSE(t.ok()) << c.label;
    EXPECT_TRUE(t.error().is(TransportErrc::invalid_config)) << c.label << ": " << t.error().text();
  }
}

}  // namespace
}  // namespace lumavane::kube
