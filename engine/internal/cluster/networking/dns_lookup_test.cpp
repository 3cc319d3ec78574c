// The DNS lookup against one server: a small responder of our own on
// loopback answers A and AAAA questions (or NXDOMAIN), and a bound socket
// that never answers shows that the call's deadline ends the lookup.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/use_future.hpp>

#include "cluster/networking/dns_lookup.hpp"
#include "cluster/networking/service_checks.hpp"

namespace lumavane::cluster::networking {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

// Answers "web.ns.svc.cluster.local" with 10.96.1.2 (A) and fd00::2 (AAAA),
// every other name with NXDOMAIN. Counts the questions it was asked.
class Responder {
 public:
  explicit Responder(asio::io_context& io) : socket_(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    receive();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(socket_.local_endpoint().port()); }
  int questions = 0;

 private:
  void receive() {
    socket_.async_receive_from(asio::buffer(buffer_), peer_, [this](boost::system::error_code ec, std::size_t n) {
      if (ec) return;
      answer(n);
      receive();
    });
  }

  void answer(std::size_t n) {
    if (n < 12) return;
    ++questions;
    // The question: labels up to the root, then type and class.
    std::size_t at = 12;
    std::string name;
    while (at < n && buffer_[at] != 0) {
      const auto length = buffer_[at];
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(&buffer_[at + 1]), length);
      at += 1 + length;
    }
    const std::size_t question_end = at + 5;
    if (question_end > n) return;
    const int type = buffer_[at + 1] << 8 | buffer_[at + 2];
    const bool known = name == "web.ns.svc.cluster.local";
    std::vector<std::uint8_t> reply(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(question_end));
    reply[2] = 0x81;                 // response, recursion desired
    reply[3] = known ? 0x80 : 0x83;  // recursion available; NXDOMAIN for others
    reply[6] = 0;
    reply[7] = known ? 1 : 0;  // one answer
    reply[8] = reply[9] = reply[10] = reply[11] = 0;
    if (known) {
      const std::vector<std::uint8_t> data =
          type == 28 ? std::vector<std::uint8_t>{0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}
                     : std::vector<std::uint8_t>{10, 96, 1, 2};
      const std::uint8_t record[] = {0xc0, 0x0c, 0, static_cast<std::uint8_t>(type),       0, 1, 0, 0,
                                     0,    30,   0, static_cast<std::uint8_t>(data.size())};
      reply.insert(reply.end(), std::begin(record), std::end(record));
      reply.insert(reply.end(), data.begin(), data.end());
    }
    socket_.send_to(asio::buffer(reply), peer_);
  }

  udp::socket socket_;
  udp::endpoint peer_;
  std::array<std::uint8_t, 512> buffer_{};
};

Result<std::vector<std::string>> resolve(asio::io_context& io, CallContext ctx, std::string server, std::string host) {
  auto done = asio::co_spawn(io, async_resolve_with_dns_server(std::move(ctx), std::move(server), std::move(host)),
                             asio::use_future);
  // The responder keeps waiting for questions, so run only until the answer.
  while (done.wait_for(0s) != std::future_status::ready) {
    if (io.run_one() == 0) io.restart();
  }
  return done.get();
}

TEST(DnsLookup, AsksTheGivenServerForBothFamilies) {
  asio::io_context io;
  Responder responder(io);
  auto addresses = resolve(io, CallContext::with_timeout(10s), responder.address(), "web.ns.svc.cluster.local");
  ASSERT_TRUE(addresses) << addresses.error().text();
  std::sort(addresses->begin(), addresses->end());
  EXPECT_EQ(*addresses, (std::vector<std::string>{"10.96.1.2", "fd00::2"}));
  EXPECT_EQ(responder.questions, 2);
}

TEST(DnsLookup, AnUnknownNameFailsAndNamesServerAndHost) {
  asio::io_context io;
  Responder responder(io);
  auto addresses = resolve(io, CallContext::with_timeout(10s), responder.address(), "nothing.ns.svc.cluster.local");
  ASSERT_FALSE(addresses);
  EXPECT_EQ(addresses.error().text().rfind("lookup nothing.ns.svc.cluster.local on " + responder.address() + ": ", 0),
            0u)
      << addresses.error().text();
  EXPECT_FALSE(is_deadline_or_cancel(addresses.error()));
}

TEST(DnsLookup, ASilentServerEndsWithTheCallsDeadline) {
  asio::io_context io;
  // Bound, so nothing refuses the packets, and never read.
  udp::socket silent(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto server = "127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  auto addresses = resolve(io, CallContext::with_timeout(300ms), server, "web.ns.svc.cluster.local");
  ASSERT_FALSE(addresses);
  EXPECT_TRUE(is_deadline_or_cancel(addresses.error())) << addresses.error().text();
}

TEST(DnsLookup, ACancelledCallEndsAtOnce) {
  asio::io_context io;
  udp::socket silent(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto server = "127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  auto ctx = CallContext::background();
  ctx.cancel();
  auto addresses = resolve(io, ctx, server, "web.ns.svc.cluster.local");
  ASSERT_FALSE(addresses);
  EXPECT_TRUE(is_deadline_or_cancel(addresses.error())) << addresses.error().text();
}

// The DNS check's outcome from real lookups: a pass names the addresses, a
// silent server is the unreachable warning with the server and the error.
TEST(DnsCheck, FromALookupAndFromASilentServer) {
  asio::io_context io;
  Responder responder(io);
  const std::string name = "web.ns.svc.cluster.local";
  auto c = dns_lookup_check(name, "127.0.0.1", resolve(io, CallContext::with_timeout(10s), responder.address(), name));
  EXPECT_EQ(c.status, "pass");
  EXPECT_EQ(c.message, "web.ns.svc.cluster.local resolved to 10.96.1.2, fd00::2.");
  EXPECT_TRUE(c.details.empty());

  udp::socket silent(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto server = "127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  auto lookup = resolve(io, CallContext::with_timeout(300ms), server, name);
  ASSERT_FALSE(lookup);
  c = dns_lookup_check(name, "127.0.0.1", lookup);
  EXPECT_EQ(c.id, "dns");
  EXPECT_EQ(c.status, "warning");
  EXPECT_EQ(c.message, "Cluster DNS is not reachable from this host; DNS was not verified.");
  EXPECT_EQ(c.details, (std::vector<std::string>{name, "server 127.0.0.1: " + lookup.error().text()}));
}

TEST(DnsLookup, RefusesAServerThatIsNoAddressAndPort) {
  asio::io_context io;
  for (const char* server : {"", "10.0.0.1", "dns.example:53", "10.0.0.1:0", "10.0.0.1:x", "[fd00::a]53"}) {
    auto addresses = resolve(io, CallContext::with_timeout(10s), server, "web");
    ASSERT_FALSE(addresses) << server;
    EXPECT_NE(addresses.error().text().find("invalid DNS server address"), std::string::npos) << server;
  }
}

}  // namespace
}  // namespace lumavane::cluster::networking
