#include "observer_server.hpp"

#include <grpcpp/ext/proto_server_reflection_plugin.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include "observer.grpc.pb.h"

namespace lumavane::hubble_testing {

namespace {

// Flow i: alternately TCP between two pods and UDP from a pod to an address.
flow::Flow make_flow(int i) {
  flow::Flow f;
  f.mutable_time()->set_seconds(1700000000 + i);
  f.set_verdict(i % 2 == 0 ? flow::FORWARDED : flow::DROPPED);
  f.set_type(flow::L3_L4);
  f.set_node_name("kwok-node-0");
  f.mutable_source()->set_namespace_("ns-a");
  f.mutable_source()->set_pod_name("client-" + std::to_string(i));
  f.mutable_ip()->set_source("10.0.0." + std::to_string(i % 250));
  if (i % 2 == 0) {
    f.mutable_destination()->set_namespace_("ns-b");
    f.mutable_destination()->set_pod_name("server");
    f.mutable_ip()->set_destination("10.0.1.1");
    f.mutable_l4()->mutable_tcp()->set_source_port(40000);
    f.mutable_l4()->mutable_tcp()->set_destination_port(8080);
  } else {
    f.mutable_ip()->set_destination("10.96.0.10");
    f.set_drop_reason_desc("POLICY_DENIED");
    f.mutable_l4()->mutable_udp()->set_source_port(53000);
    f.mutable_l4()->mutable_udp()->set_destination_port(53);
  }
  return f;
}

observer::GetFlowsResponse node_status() {
  observer::GetFlowsResponse r;
  r.mutable_node_status()->set_message("node up");
  r.set_node_name("kwok-node-0");
  return r;
}

}  // namespace

struct ObserverServer::Service final : observer::Observer::Service {
  Service(RelayMode m, int a) : mode(m), available(a) {}

  grpc::Status GetFlows(grpc::ServerContext*, const observer::GetFlowsRequest* request,
                        grpc::ServerWriter<observer::GetFlowsResponse>* writer) override {
    {
      std::lock_guard lock(mu);
      seen = SeenRequest{request->number(), request->follow()};
    }
    if (mode == RelayMode::immediate_end) return grpc::Status::OK;
    if (mode == RelayMode::no_flows) {
      for (int i = 0; i < 3; ++i) writer->Write(node_status());
      return grpc::Status::OK;
    }
    writer->Write(node_status());
    const auto n = std::min<std::uint64_t>(request->number(), static_cast<std::uint64_t>(available));
    for (std::uint64_t i = 0; i < n; ++i) {
      observer::GetFlowsResponse r;
      *r.mutable_flow() = make_flow(static_cast<int>(i));
      if (!writer->Write(r)) break;
    }
    return grpc::Status::OK;
  }

  RelayMode mode;
  int available;
  mutable std::mutex mu;
  std::optional<SeenRequest> seen;
};

ObserverServer::ObserverServer(RelayMode mode, int available) : service_(std::make_unique<Service>(mode, available)) {
  grpc::reflection::InitProtoReflectionServerBuilderPlugin();
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
  if (mode != RelayMode::unregistered) builder.RegisterService(service_.get());
  server_ = builder.BuildAndStart();
}

ObserverServer::~ObserverServer() {
  if (server_) server_->Shutdown();
}

std::optional<SeenRequest> ObserverServer::last_request() const {
  std::lock_guard lock(service_->mu);
  return service_->seen;
}

}  // namespace lumavane::hubble_testing
