// The probe against an in-process API server front: each kind of answer's
// verdict, the return of a server without a click, and the steady probe of
// a context in use. Timings are scaled down; the tests wait for states.

#include "cluster/live/connection_monitor.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "kube/transport/testing/test_certs.hpp"
#include "kube/transport/testing/test_server.hpp"

namespace lumavane::cluster::live {
namespace {

using namespace std::chrono_literals;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;
using kube::testing::TestServer;

const kube::testing::TestPki& pki() {
  static kube::testing::TestPki p;
  return p;
}

// A monitor on its own loop, probing a context named "dev" at `port`.
struct Probed {
  Probed(const std::string& port, bool in_use) {
    kube::TransportConfig c;
    c.host = "127.0.0.1";
    c.port = port;
    c.tls.ca_pem = pki().ca_pem();
    // The probe is not held behind the rate limit: a tiny one shows it.
    c.qps = 0.001;
    c.burst = 1;
    client = *kube::Client::create(io.get_executor(), c);
    reach.set_listener([this](const watcher::ConnectionState& s) {
      std::lock_guard lock(mu);
      told.push_back(s.reason.empty() ? s.status : s.status + ": " + s.reason);
    });
    ProbeTiming timing{50ms, 1000ms, 20ms, 80ms, 10ms};
    monitor.emplace(MonitorDeps{io.get_executor(), &reach,
                                [this](const std::string&) -> Result<std::shared_ptr<kube::Client>> { return client; },
                                [in_use](const std::string&) { return in_use; }, timing});
    reach.set_evidence_listener([this](const std::string& c, bool doubt) { monitor->evidence(c, doubt); });
    thread = std::thread([this] { io.run(); });
  }
  ~Probed() {
    monitor->stop();
    work.reset();
    io.stop();
    thread.join();
  }
  std::vector<std::string> changes() {
    std::lock_guard lock(mu);
    return told;
  }
  template <class Check>
  bool eventually(Check check) {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (check()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return check();
  }

  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
  std::shared_ptr<kube::Client> client;
  watcher::Reachability reach;
  std::optional<ConnectionMonitor> monitor;
  std::mutex mu;
  std::vector<std::string> told;
  std::thread thread;
};

TestResponse answer(unsigned status, std::chrono::milliseconds delay = 0ms) {
  TestResponse r;
  r.status = status;
  r.body = status < 500 ? "ok" : "[-]etcd failed";
  r.delay = delay;
  return r;
}

TEST(ConnectionMonitor, TheAnswerToReadyzDecides) {
  const struct {
    const char* name;
    TestResponse response;
    const char* told;
  } cases[] = {
      {"ready", answer(200), "connected"},
      {"a refusal is an answer", answer(403), "connected"},
      {"not ready", answer(500), "offline: server answered 500"},
      {"silent", answer(200, 3000ms), "offline: no answer within 1 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server({true, pki().server().cert_pem, pki().server().key_pem, ""},
                      [&c](const RecordedRequest&) { return c.response; });
    Probed probed(server.port(), false);
    // A doubt is probed at once, whether the context is in use or not.
    probed.reach.doubt("dev", std::chrono::system_clock::now());
    ASSERT_TRUE(probed.eventually([&] { return !probed.changes().empty(); }));
    EXPECT_EQ(probed.changes().front(), c.told);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, "/readyz");
    if (std::string(c.told) == "connected") {
      EXPECT_GT(probed.reach.state("dev")->latencyMs, 0);
    }
  }
}

TEST(ConnectionMonitor, ARefusedConnectionIsOffline) {
  Probed probed(kube::testing::closed_port(), false);
  probed.reach.doubt("dev", std::chrono::system_clock::now());
  ASSERT_TRUE(probed.eventually([&] { return !probed.changes().empty(); }));
  EXPECT_NE(probed.changes().front().find("refused"), std::string::npos) << probed.changes().front();
}

// A server that comes back answering 500 first (not ready yet) turns
// connected once, when it answers ready, with no other call.
TEST(ConnectionMonitor, AServerBackIsSeenOnceItIsReady) {
  std::atomic<int> asked{0};
  TestServer server({true, pki().server().cert_pem, pki().server().key_pem, ""},
                    [&asked](const RecordedRequest&) { return answer(++asked <= 4 ? 500 : 200); });
  Probed probed(server.port(), true);
  probed.reach.doubt("dev", std::chrono::system_clock::now());
  ASSERT_TRUE(probed.eventually([&] { return probed.changes().size() >= 2; }));
  EXPECT_EQ(probed.changes(), (std::vector<std::string>{"offline: server answered 500", "connected"}));
  EXPECT_EQ(probed.reach.recoveries("dev"), 1u);
  // A context in use goes on being probed while it is reachable.
  const auto seen = server.requests().size();
  EXPECT_TRUE(probed.eventually([&] { return server.requests().size() >= seen + 2; }));
  // Each probe on a connection of its own.
  EXPECT_GE(server.connections(), static_cast<int>(seen + 2));
  EXPECT_EQ(probed.changes().size(), 2u);
}

// An answer to some other call while the context reads offline asks the
// probe at once; the call itself does not make it reachable.
TEST(ConnectionMonitor, AnAnswerWhileOfflineAsksTheProbe) {
  std::atomic<bool> ready{false};
  TestServer server({true, pki().server().cert_pem, pki().server().key_pem, ""},
                    [&ready](const RecordedRequest&) { return answer(ready ? 200 : 503); });
  Probed probed(server.port(), false);
  probed.reach.doubt("dev", std::chrono::system_clock::now());
  ASSERT_TRUE(probed.eventually([&] { return !probed.changes().empty(); }));
  EXPECT_EQ(probed.changes(), std::vector<std::string>{"offline: server answered 503"});
  ready = true;
  probed.reach.heard("dev");
  ASSERT_TRUE(probed.eventually([&] { return probed.changes().size() == 2; }));
  EXPECT_EQ(probed.changes().back(), "connected");
}

}  // namespace
}  // namespace lumavane::cluster::live
