#pragma once
// An in-process HTTP/1.1 server (TLS or plain) and an HTTP CONNECT proxy for
// transport and client tests. Each runs its own thread; the handler decides
// every answer, and every request is recorded for the test to inspect.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>

namespace lumavane::kube::testing {

struct RecordedRequest {
  int connection = 0;  // 1 for the first connection the server accepted
  std::string method;
  std::string target;
  std::multimap<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string client_cn;  // common name of the client certificate, if any
  std::string header(const std::string& lower_name) const;
  std::vector<std::string> all(const std::string& lower_name) const;
};

struct TestResponse {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body goes out chunked, one write per piece.
  std::vector<std::string> chunks;
  std::chrono::milliseconds chunk_delay{0};
  // The last chunk waits for this (at most 5 s): lets a test prove it read
  // the earlier ones before the server sent the rest.
  std::shared_future<void> before_last_chunk;
  std::chrono::milliseconds delay{0};  // before the answer's header
  bool close_after = false;            // close without saying so (the next reuse finds it closed)
  bool no_answer = false;              // close without any answer
  bool websocket_echo = false;         // accept a WebSocket upgrade and echo every message
};

using Handler = std::function<TestResponse(const RecordedRequest&)>;

class TestServer {
 public:
  struct Options {
    bool tls = true;
    std::string cert_pem;
    std::string key_pem;
    // Client certificates are asked for and verified against this CA when set.
    std::string client_ca_pem;
  };
  TestServer(Options options, Handler handler);
  ~TestServer();

  std::string port() const { return port_; }
  std::vector<RecordedRequest> requests() const;
  int connections() const { return connections_.load(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string port_;
  std::atomic<int> connections_{0};
};

class TestProxy {
 public:
  // Answers CONNECT with `status`; tunnels to the target when it is 200.
  explicit TestProxy(unsigned status = 200);
  ~TestProxy();
  std::string port() const { return port_; }
  // "host:port" targets and Proxy-Authorization values seen, in order.
  std::vector<std::pair<std::string, std::string>> connects() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string port_;
};

// A port on 127.0.0.1 where nothing listens.
std::string closed_port();

}  // namespace lumavane::kube::testing
