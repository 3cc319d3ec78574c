// Port-forward rules without a cluster: the request checks, the choice of
// pod and port, when a pod counts as gone, the list order, and a session's
// relay against a loopback server standing in for the upstream hop.

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include "cluster/portforward/port_forwards.hpp"
#include "cluster/portforward/session.hpp"
#include "cluster/portforward/targets.hpp"
#include "support/refusing_port.hpp"

namespace lumavane::cluster::portforward {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using asio::ip::tcp;
using namespace std::chrono_literals;

TEST(PortForwardRequest, IsNormalisedOrRefusedWithItsText) {
  struct Case {
    PortForwardRequest request;
    std::string error;  // "" when accepted
    std::string kind, address;
  };
  // Columns follow the field order of PortForwardRequest: context, namespace, kind, name, remote
  // port, local port, address. Adding or moving a field there shifts these rows. The bounds of
  // localPort are tried on both sides: 0 and 65535 pass, -1 and 65536 do not.
  const std::vector<Case> cases = {
      {{"", " ns ", "", "svc", 0, 0, ""}, "", "service", "127.0.0.1"},
      {{"", "ns", " Pod ", "p", 80, 0, "localhost"}, "", "pod", "127.0.0.1"},
      {{"", "ns", "pod", "p", 80, 65535, " ::1 "}, "", "pod", "::1"},
      {{"", "all", "", "svc", 0, 0, ""}, "namespace is required"},
      {{"", "", "", "svc", 0, 0, ""}, "namespace is required"},
      {{"", "ns", "deployment", "d", 0, 0, ""}, "targetKind must be service or pod"},
      {{"", "ns", "", "  ", 0, 0, ""}, "targetName is required"},
      {{"", "ns", "", "svc", 0, 0, "0.0.0.0"}, "only loopback addresses are supported"},
      {{"", "ns", "", "svc", 0, -1, ""}, "localPort must be between 0 and 65535"},
      {{"", "ns", "", "svc", 0, 65536, ""}, "localPort must be between 0 and 65535"},
  };
  for (const auto& c : cases) {
    auto r = check_request(c.request);
    if (!c.error.empty()) {
      ASSERT_FALSE(r.ok()) << c.error;
      EXPECT_EQ(r.error().text(), c.error);
      // A refused row leaves kind and address empty and the result has no value to look into, so
      // the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->ns, "ns");
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->address, c.address);
  }
}

TEST(PortForwardTargets, TheFirstReadyPodAddressIsChosen) {
  struct Case {
    const char* endpoints;
    std::optional<std::string> pod;
  };
  // In the first row the not-ready pod is passed over although its subset comes first. Then ip 2
  // has no targetRef, ip 3 refers to a Node and ip 4 has an empty name, which leaves ip 5 and
  // "ready". With no ready pod the answer is nullopt, not an empty name.
  const Case cases[] = {
      {R"({"subsets":[{"notReadyAddresses":[{"ip":"1","targetRef":{"kind":"Pod","name":"unready"}}]},
                     {"addresses":[{"ip":"2"},{"ip":"3","targetRef":{"kind":"Node","name":"n"}},
                                   {"ip":"4","targetRef":{"kind":"Pod","name":""}},
                                   {"ip":"5","targetRef":{"kind":"Pod","name":"ready"}}]}]})",
       "ready"},
      {R"({"subsets":[{"notReadyAddresses":[{"ip":"1","targetRef":{"kind":"Pod","name":"unready"}}]}]})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ready_endpoint_pod(bj::parse(c.endpoints)), c.pod) << c.endpoints;
}

TEST(PortForwardTargets, TheServicePortLeadsToThePodPort) {
  // The name "http" appears twice so that the first match, 8080, has to win over 8081. The name
  // "init" exists only on an init container, and a lookup of it must find nothing.
  const auto pod = bj::parse(R"({"spec":{
      "initContainers":[{"ports":[{"name":"init","containerPort":1}]}],
      "containers":[{"ports":[{"name":"metrics","containerPort":9090}]},
                    {"ports":[{"name":"http","containerPort":8080},{"name":"http","containerPort":8081}]}]}})");
  struct Case {
    const char* service;
    std::int64_t port;
  };
  // Only the first service port counts, so 81 is ignored. A numeric targetPort is taken as it is,
  // even though no container here declares 8443. A missing or zero targetPort falls back to the
  // service port, 80. The result 0 means that no port could be found.
  const Case cases[] = {
      {R"({"spec":{"ports":[{"port":80,"targetPort":8443},{"port":81,"targetPort":1}]}})", 8443},
      {R"({"spec":{"ports":[{"port":80,"targetPort":"http"}]}})", 8080},
      {R"({"spec":{"ports":[{"port":80,"targetPort":"init"}]}})", 0},
      {R"({"spec":{"ports":[{"port":80,"targetPort":"nothing"}]}})", 0},
      {R"({"spec":{"ports":[{"port":80}]}})", 80},
      {R"({"spec":{"ports":[{"port":80,"targetPort":0}]}})", 80},
      {R"({"spec":{"ports":[]}})", 0},
      {R"({"spec":{}})", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveServicePodPort(bj::parse(c.service), pod), c.port) << c.service;
}

// The pod is compared with the uid "u1" that the forward started with. A pod of the same name with
// uid "u2" counts as gone even while Running, and a deletionTimestamp is enough without a status.
// Pending is not an end, so it gives nullopt.
TEST(PortForwardTargets, APodIsGoneWhenReplacedDeletedOrFinished) {
  struct Case {
    const char* pod;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {R"({"metadata":{"name":"p","uid":"u1"},"status":{"phase":"Running"}})", std::nullopt},
      {R"({"metadata":{"name":"p","uid":"u1"},"status":{"phase":"Pending"}})", std::nullopt},
      {R"({"metadata":{"name":"p","uid":"u2"},"status":{"phase":"Running"}})", "pod p was replaced"},
      {R"({"metadata":{"name":"p","uid":"u1","deletionTimestamp":"2024-01-01T00:00:00Z"}})", "pod p is being deleted"},
      {R"({"metadata":{"name":"p","uid":"u1"},"status":{"phase":"Succeeded"}})", "pod p has ended (Succeeded)"},
      {R"({"metadata":{"name":"p","uid":"u1"},"status":{"phase":"Failed"}})", "pod p has ended (Failed)"},
  };
  for (const auto& c : cases) EXPECT_EQ(pod_gone_reason(bj::parse(c.pod), "u1"), c.reason) << c.pod;
}

// Status outranks time: new-stopped has the latest start, second 09, yet comes third, after the
// active sessions of seconds 05 and 02. The rows go in unsorted, so leaving them untouched would
// fail.
TEST(PortForwardList, ActiveSessionsComeFirstThenTheNewest) {
  std::vector<PortForwardSession> rows(4);
  rows[0].id = "old-stopped", rows[0].status = kStopped, rows[0].startedAt = "2024-01-01T00:00:01Z";
  rows[1].id = "old-active", rows[1].status = kActive, rows[1].startedAt = "2024-01-01T00:00:02Z";
  rows[2].id = "new-stopped", rows[2].status = kStopped, rows[2].startedAt = "2024-01-01T00:00:09Z";
  rows[3].id = "new-active", rows[3].status = kActive, rows[3].startedAt = "2024-01-01T00:00:05Z";
  sort_sessions(rows);
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"new-active", "old-active", "new-stopped", "old-stopped"}));
}

TEST(PortForwardIds, AreEightHexDigitsAfterThePrefix) {
  const auto a = newPortForwardID();
  // Three characters of "pf-" plus eight digits make 11. The rfind from position 0 is a prefix
  // test, and the digit check starts at index 3, just past the prefix; capital hex digits would
  // fail it.
  ASSERT_EQ(a.size(), 11u);
  EXPECT_EQ(a.rfind("pf-", 0), 0u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 3), std::string::npos) << a;
  EXPECT_NE(a, newPortForwardID());
}

TEST(PortForwardTable, ATakenIdLeavesTheLiveSessionInPlace) {
  // Declared before the table and the sessions so that it is destroyed after them, since their
  // listeners are registered with it. It is never run here: insert and find need no running
  // session.
  asio::io_context io;
  auto make = [&] {
    auto strand = asio::make_strand(io.get_executor());
    // Port 0 lets the system pick a free port, so several sessions can hold listeners at the same
    // time.
    tcp::acceptor listener(strand, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return std::make_shared<Session>(strand, std::move(listener), PodForward{}, PortForwardSession{});
  };
  PortForwardTable table;
  auto live = make();
  ASSERT_TRUE(table.insert("pf-00000001", live));
  EXPECT_FALSE(table.insert("pf-00000001", make()));
  EXPECT_EQ(table.find("pf-00000001"), live);
  EXPECT_EQ(table.all().size(), 1u);
}

TEST(PortForwardTable, OnlyTheLastStoppedSessionsStay) {
  asio::io_context io;
  PortForwardTable table;
  std::vector<std::shared_ptr<Session>> sessions;
  for (int i = 0; i < 8; ++i) {
    auto strand = asio::make_strand(io.get_executor());
    tcp::acceptor listener(strand, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    sessions.push_back(std::make_shared<Session>(strand, std::move(listener), PodForward{}, PortForwardSession{}));
    ASSERT_TRUE(table.insert("pf-" + std::to_string(i), sessions.back()));
  }
  // 0 and 5 still run; of the other six only the last three stay.
  for (int i : {1, 2, 3, 4, 6, 7}) asio::co_spawn(io, sessions[i]->async_stop(), asio::detached);
  // The stops were merely queued by co_spawn. This runs them on the test's own thread and returns
  // when no work is left; without it no session would be stopped and nothing could be forgotten.
  io.run();
  // The limit applies to the sessions the predicate accepts. Of 1, 2, 3, 4, 6 and 7 it keeps 4, 6
  // and 7, while 0 and 5 stay because they still run and do not use up the limit.
  table.forget_stopped(3, [](const Session& s) { return s.stopped(); });
  std::vector<std::string> kept;
  for (int i = 0; i < 8; ++i) {
    if (table.find("pf-" + std::to_string(i))) kept.push_back("pf-" + std::to_string(i));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"pf-0", "pf-4", "pf-5", "pf-6", "pf-7"}));
}

TEST(PortForwardSession, AStopLetsGoOfTheUpstreamHopAndKeepsItsCount) {
  asio::io_context io;
  auto strand = asio::make_strand(io.get_executor());
  tcp::acceptor listener(strand, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  // Stands for the forwarder both functions hold.
  auto upstream = std::make_shared<std::int64_t>(3);
  // Watches the upstream without owning it, so the test can tell when the last owner has let go.
  std::weak_ptr<std::int64_t> held = upstream;
  int stops = 0;
  PodForward hop;
  hop.stop = [upstream, &stops] { ++stops; };
  hop.connections_opened = [upstream] { return *upstream; };
  // Drops the test's own reference. From here on only the two functions in the hop keep the
  // upstream alive.
  upstream.reset();
  // The hop is moved, not copied: a copy left in this test would keep the upstream alive and the
  // expiry check below would fail.
  auto session = std::make_shared<Session>(strand, std::move(listener), std::move(hop), PortForwardSession{});
  EXPECT_EQ(session->snapshot().totalConnections, 3);
  asio::co_spawn(io, session->async_stop(), asio::detached);
  io.run();
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(held.expired()) << "the stopped session still holds its upstream";
  EXPECT_TRUE(session->stopped());
  // The function that supplied the count is gone by now, so the 3 must have been saved before the
  // hop was released.
  EXPECT_EQ(session->snapshot().totalConnections, 3);
}

// A session on its own io_context whose upstream is an echo server of the
// test's own (reads and answers until its input ends, then ends its output).
class SessionRelay : public ::testing::Test {
 protected:
  // The upstream listens before any thread starts, so an early connection waits in the kernel's
  // queue instead of being refused. Two threads run io_, which means handlers can run in parallel
  // and a session has to rely on its strand.
  void SetUp() override {
    upstream_.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    upstream_.listen();
    echo_ = std::thread([this] { serve_echo(); });
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  void TearDown() override {
    // A blocking accept on Linux wakes for a shut-down listener, not a closed one.
    ::shutdown(upstream_.native_handle(), SHUT_RDWR);
    boost::system::error_code ignored;
    // The join must come before the close so that the echo thread is no longer using the listener.
    // It returns only when serve_echo has left its read loop, so relayed connections have to be
    // ended by then.
    if (echo_.joinable()) echo_.join();
    upstream_.close(ignored);
    work_.reset();
    // Makes run() return even if a session still has work pending; dropping the work guard alone
    // would leave the joins waiting for it.
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  // Uses blocking calls on its own thread and serves one connection at a time; a second one waits
  // until the first has ended. A failed accept is the signal to leave, which TearDown brings
  // about.
  void serve_echo() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s(echo_io_);
      upstream_.accept(s, ec);
      if (ec) return;
      ++accepted_;
      std::vector<char> buf(64 * 1024);
      for (;;) {
        auto n = s.read_some(asio::buffer(buf), ec);
        if (ec) break;
        asio::write(s, asio::buffer(buf.data(), n), ec);
        if (ec) break;
      }
      s.shutdown(tcp::socket::shutdown_send, ec);
    }
  }

  // The echo server stands for the pod: a connection it accepted reached it.
  std::shared_ptr<Session> start_session(std::uint16_t upstream_port, std::function<void()> stop_upstream = {}) {
    auto strand = asio::make_strand(io_.get_executor());
    tcp::acceptor listener(strand, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    PortForwardSession info;
    info.id = "pf-test";
    info.status = kActive;
    // Read before the listener is moved into the session. The tests learn from the snapshot which
    // port the system picked.
    info.localPort = listener.local_endpoint().port();
    // The lambda reads a member of the fixture, so the fixture must outlive any use of it by the
    // session. The count comes from the echo server, not from what the local listener accepted.
    PodForward hop{upstream_port, std::move(stop_upstream), [this] { return accepted_.load(); }};
    auto s = std::make_shared<Session>(strand, std::move(listener), std::move(hop), info);
    s->start();
    return s;
  }

  // Blocks on the future until the stop has completed, so results can be checked right after it.
  // Call it from the test's thread while io_ is being run.
  void stop(const std::shared_ptr<Session>& s) { asio::co_spawn(io_, s->async_stop(), asio::use_future).get(); }

  // Polls every 10 ms for up to 30 s and returns as soon as the check holds, so a passing test
  // does not wait out the limit. The last call covers a change made during the final sleep.
  template <class Check>
  static bool eventually(Check ready) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      if (ready()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return ready();
  }

  std::uint16_t upstream_port() const { return upstream_.local_endpoint().port(); }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
  asio::io_context echo_io_;
  tcp::acceptor upstream_{echo_io_, tcp::v4()};
  // Atomic because the echo thread raises it while sessions read it from other threads.
  std::atomic<std::int64_t> accepted_{0};
  std::thread echo_;
};

TEST_F(SessionRelay, BytesAreRelayedAndCountedBothWays) {
  auto s = start_session(upstream_port());
  asio::io_context client_io;
  tcp::socket c(client_io);
  c.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(s->snapshot().localPort)));
  const std::string sent(300 * 1024, 'x');
  // Writing needs its own thread because the echo comes back while data is still going out. If 300
  // KiB were written before any read, the socket buffers could fill in both directions and stall
  // both ends.
  std::thread writer([&] {
    asio::write(c, asio::buffer(sent));
    // Closes only the sending side. The echo server then sees the end of its input and ends its
    // output, and that end must travel back through the session for the read below to finish.
    c.shutdown(tcp::socket::shutdown_send);
  });
  std::string back;
  boost::system::error_code ec;
  asio::read(c, asio::dynamic_buffer(back), ec);
  writer.join();
  EXPECT_EQ(ec, asio::error::eof);
  EXPECT_EQ(back, sent);
  // The client can see the end of the stream before the session has finished its own bookkeeping,
  // so the counters are read only after the connection is no longer active.
  ASSERT_TRUE(eventually([&] { return s->snapshot().activeConnections == 0; }));
  const auto snap = s->snapshot();
  // 300 * 1024 is 307200 bytes in each direction, as an echo returns what it was sent.
  EXPECT_EQ(snap.bytesSent, static_cast<std::int64_t>(sent.size()));
  EXPECT_EQ(snap.bytesReceived, static_cast<std::int64_t>(sent.size()));
  EXPECT_EQ(snap.totalConnections, 1);
  EXPECT_EQ(snap.status, kActive);
  stop(s);
}

TEST_F(SessionRelay, StopFreesTheLocalPortAtOnceAndClosesConnections) {
  bool upstream_stopped = false;
  auto s = start_session(upstream_port(), [&] { upstream_stopped = true; });
  const auto port = static_cast<std::uint16_t>(s->snapshot().localPort);
  asio::io_context client_io;
  tcp::socket c(client_io);
  c.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  // A connect succeeds once the kernel has queued it, possibly before the session accepts it.
  // Waiting here makes sure the stop meets a connection that is being relayed.
  ASSERT_TRUE(eventually([&] { return s->snapshot().activeConnections == 1; }));

  stop(s);
  EXPECT_TRUE(upstream_stopped);
  EXPECT_EQ(s->snapshot().status, kStopped);
  // The port can be listened on again straight away.
  tcp::acceptor again(client_io);
  again.open(tcp::v4());
  // Lets the bind succeed on Linux while old connections on the port are still winding down. It
  // would still fail if the session's listener were open, which is what is being tested.
  again.set_option(tcp::acceptor::reuse_address(true));
  boost::system::error_code ec;
  again.bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  EXPECT_FALSE(ec) << ec.message();
  // The relayed connection was closed.
  char byte;
  c.read_some(asio::buffer(&byte, 1), ec);
  EXPECT_TRUE(ec);
  ASSERT_TRUE(eventually([&] { return s->snapshot().activeConnections == 0; }));

  // Cleared so that another call of the upstream's stop function would show.
  upstream_stopped = false;
  stop(s);  // a second stop does nothing
  EXPECT_FALSE(upstream_stopped);
  EXPECT_EQ(s->snapshot().status, kStopped);
}

TEST_F(SessionRelay, AnUpstreamThatDoesNotAnswerStopsTheSession) {
  // A port nobody listens on: the upstream hop has died.
  test_cluster::RefusingPort refusing;
  const auto dead = refusing.port();
  auto s = start_session(dead);
  const auto port = static_cast<std::uint16_t>(s->snapshot().localPort);
  asio::io_context client_io;
  tcp::socket c(client_io);
  // This connect succeeds because the session's own listener takes it; the failure comes when the
  // session dials the dead port.
  c.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  ASSERT_TRUE(eventually([&] { return s->stopped(); }));
  const auto snap = s->snapshot();
  EXPECT_EQ(snap.status, kStopped);
  // The count is that of the echo server, which was never reached, so the client's connection does
  // not appear in it.
  EXPECT_EQ(snap.totalConnections, 0);
  // Only the start of the message is compared, since the text after the address depends on the
  // system's error.
  EXPECT_EQ(snap.lastError.rfind("dial tcp 127.0.0.1:" + std::to_string(dead) + ": ", 0), 0u) << snap.lastError;
  // Later connections are refused instead of failing one by one. The session
  // is marked stopped before its strand closes the listener, so the port is
  // let go a moment after.
  EXPECT_TRUE(eventually([&] { return test_cluster::refuses_while_held(port); }));
}

}  // namespace
}  // namespace lumavane::cluster::portforward
