#pragma once
// A plain-HTTP front of the test cluster's API server that forwards every
// request over TLS with the administrator's client certificate, and runs a
// hook just before it forwards the first write (PUT or PATCH). The hook
// changes the object behind the engine's back, so an update carries a stale
// resourceVersion: the one way to put a concurrent change between an
// operation's read and its write on purpose.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace lumavane::workloads_it {

struct UpstreamConfig {
  std::string host;  // the API server, 127.0.0.1
  std::string port;
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
};

class ChangingProxy {
 public:
  ChangingProxy(UpstreamConfig upstream, std::function<void()> before_first_write);
  ~ChangingProxy();
  ChangingProxy(const ChangingProxy&) = delete;
  ChangingProxy& operator=(const ChangingProxy&) = delete;

  unsigned short port() const { return port_; }
  int puts_seen() const { return puts_; }
  int patches_seen() const { return patches_; }

 private:
  void accept_loop();
  void serve(boost::asio::ip::tcp::socket client);

  UpstreamConfig upstream_;
  std::function<void()> before_first_write_;
  boost::asio::io_context io_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::atomic<int> puts_{0};
  std::atomic<int> patches_{0};
  std::atomic<bool> stopping_{false};
  std::once_flag hook_once_;
  std::thread acceptor_thread_;
  std::mutex threads_mu_;
  std::vector<std::thread> connections_;
};

}  // namespace lumavane::workloads_it
