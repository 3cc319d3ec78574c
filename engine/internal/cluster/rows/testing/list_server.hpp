#pragma once
// An API server of a test's own (TLS, in process) that answers lists as the
// test says, and a client of it on a loop of the test's own.

#include <memory>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "kube/rest/client.hpp"
#include "kube/transport/testing/test_certs.hpp"
#include "kube/transport/testing/test_server.hpp"

namespace lumavane::cluster::rows::testing {

inline const kube::testing::TestPki& pki() {
  static kube::testing::TestPki p;
  return p;
}

inline kube::testing::TestResponse answer(std::string content_type, std::string body) {
  kube::testing::TestResponse r;
  r.headers = {{"Content-Type", std::move(content_type)}};
  r.body = std::move(body);
  return r;
}

// A request that asks for JSON alone, as a list read again does.
inline bool asks_json(const kube::testing::RecordedRequest& r) { return r.header("accept") == "application/json"; }

struct ListServer {
  explicit ListServer(kube::testing::Handler handler)
      : server({true, pki().server().cert_pem, pki().server().key_pem, ""}, std::move(handler)) {
    kube::TransportConfig c;
    c.host = "127.0.0.1";
    c.port = server.port();
    c.tls.ca_pem = pki().ca_pem();
    c.qps = 0;
    client = *kube::Client::create(io.get_executor(), c);
  }

  // Runs `task` to its end on the loop.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    auto result = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
    io.run();
    io.restart();
    return result.get();
  }

  kube::testing::TestServer server;
  boost::asio::io_context io;
  std::shared_ptr<kube::Client> client;
};

}  // namespace lumavane::cluster::rows::testing
