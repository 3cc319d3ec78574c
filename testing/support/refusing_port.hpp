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

}  // namespace lumavane::test_cluster
