// A loopback port that refuses every connection for as long as the object
// lives: a socket bound to it that never listens. A port that was merely
// free a moment ago can be taken by the next listener of any test running
// beside, the code under test's own included.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace lumavane::test_cluster {

class RefusingPort {
 public:
  RefusingPort() : socket_(io_) {
    socket_.open(boost::asio::ip::tcp::v4());
    socket_.bind({boost::asio::ip::address_v4::loopback(), 0});
  }
  unsigned short port() const { return socket_.local_endpoint().port(); }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
};

// Whether connecting to a port that was let go is refused. The port is held
// bound (never listening) while it is tried: a freed port could be taken by
// a listener of a test beside, or be picked by the connect as its own source
// port and reach itself. A port someone still holds does not count as
// refusing.
inline bool refuses_while_held(unsigned short port) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket held(io), probe(io);
  boost::system::error_code ec;
  held.open(asio::ip::tcp::v4());
  held.set_option(asio::ip::tcp::socket::reuse_address(true));  // past its TIME_WAIT connections
  held.bind({asio::ip::address_v4::loopback(), port}, ec);
  if (ec) return false;
  probe.connect({asio::ip::address_v4::loopback(), port}, ec);
  return ec == asio::error::connection_refused;
}

}  // namespace lumavane::test_cluster
