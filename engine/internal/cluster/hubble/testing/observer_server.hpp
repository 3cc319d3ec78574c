#pragma once
// A gRPC server of the tests' own on 127.0.0.1 with server reflection,
// standing in for the Hubble relay. What it answers depends on its mode.
// Reflection is served here, not by the gRPC library's plugin, so that a
// mode can describe the observer service other than it is.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace grpc {
class Server;
}

namespace lumavane::hubble_testing {

enum class RelayMode {
  flows,          // a reply without a flow, then as many flows as asked (up to `available`)
  immediate_end,  // ends the stream at once
  no_flows,       // only replies without a flow, then the end
  unregistered,   // reflection only; the observer service is not served
  repeated_args,  // reflection declares the request's number and follow repeated
};

struct SeenRequest {
  std::uint64_t number = 0;
  bool follow = true;
};

class ObserverServer {
 public:
  explicit ObserverServer(RelayMode mode, int available = 600);
  ~ObserverServer();
  ObserverServer(const ObserverServer&) = delete;
  ObserverServer& operator=(const ObserverServer&) = delete;

  int port() const { return port_; }
  // The last GetFlows request, once one came.
  std::optional<SeenRequest> last_request() const;

  struct Service;
  struct Reflection;

 private:
  std::unique_ptr<Service> service_;
  std::unique_ptr<Reflection> reflection_;
  std::unique_ptr<grpc::Server> server_;
  int port_ = 0;
};

}  // namespace lumavane::hubble_testing
