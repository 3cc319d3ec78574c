// A cluster that never answers, for tests and benchmarks of per-cluster
// limits: a loopback listener that accepts every connection and then neither
// reads nor writes, until it is destroyed.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace lumavane::test_cluster {

class HangingServer {
 public:
  HangingServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~HangingServer() {
    io_.stop();
    thread_.join();
  }
  HangingServer(const HangingServer&) = delete;
  HangingServer& operator=(const HangingServer&) = delete;

  unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, boost::asio::ip::tcp::socket s) {
      if (ec) return;
      held_.push_back(std::move(s));
      accept();
    });
  }
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::vector<boost::asio::ip::tcp::socket> held_;  // on the server's thread only
  std::thread thread_;
};

// kubectl dials a cluster it is told about in "config set-cluster" and waits
// 5 s for a server that never answers; kubeconfigs name this stand-in
// instead and take the real address afterwards.
inline constexpr const char* kHangingPlaceholder = "https://127.0.0.1:65533";

// Replaces the stand-in address in `kubeconfig` by the server's; false when
// the file cannot be rewritten.
inline bool point_at_hanging_server(const std::string& kubeconfig, unsigned short port) {
  std::stringstream text;
  {
    std::ifstream in(kubeconfig);
    if (!in) return false;
    text << in.rdbuf();
  }
  std::string s = text.str();
  const std::string from = kHangingPlaceholder, to = "https://127.0.0.1:" + std::to_string(port);
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  std::ofstream out(kubeconfig, std::ios::trunc);
  out << s;
  return static_cast<bool>(out);
}

}  // namespace lumavane::test_cluster
