/*
 * Builds one gRPC server from two services: a synchronous one that streams generated flows, and a
 * generic callback one that takes the methods no registered service claims and answers reflection
 * from this program's own descriptors. Both get the same RelayMode at construction and act on it
 * separately. GetFlows notes each request under a mutex before it replies, and last_request reads
 * that note. The server holds plain pointers to both services, so they have to outlive it.
 */
#include "observer_server.hpp"

#include <set>
#include <string>

#include <google/protobuf/descriptor.pb.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include "observer.grpc.pb.h"
#include "reflection.pb.h"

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

namespace pb = google::protobuf;
namespace refl = lumavane::reflection::v1alpha;

constexpr const char* kReflectionMethod = "/grpc.reflection.v1alpha.ServerReflection/ServerReflectionInfo";

// The file that defines `symbol` and every file it imports, each once, as
// the relay describes them.
void add_file(const pb::FileDescriptor* file, RelayMode mode, std::set<std::string>& seen,
              refl::FileDescriptorResponse& out) {
  // Two files can import the same third one; the set keeps it from being sent twice and ends the
  // recursion there.
  if (!seen.insert(file->name()).second) return;
  pb::FileDescriptorProto proto;
  file->CopyTo(&proto);
  if (mode == RelayMode::repeated_args) {
    for (auto& message : *proto.mutable_message_type()) {
      // All fields of this message become repeated, but in the copied proto only. The generated
      // class that GetFlows reads is untouched.
      if (message.name() != "GetFlowsRequest") continue;
      for (auto& field : *message.mutable_field()) field.set_label(pb::FieldDescriptorProto::LABEL_REPEATED);
    }
  }
  out.add_file_descriptor_proto(proto.SerializeAsString());
  for (int i = 0; i < file->dependency_count(); ++i) add_file(file->dependency(i), mode, seen, out);
}

refl::ServerReflectionResponse reflect(const refl::ServerReflectionRequest& request, RelayMode mode) {
  refl::ServerReflectionResponse response;
  *response.mutable_original_request() = request;
  // This pool holds the protobuf files linked into the program, registered with the server or not,
  // so the observer service is described in unregistered mode too.
  const auto* pool = pb::DescriptorPool::generated_pool();
  const pb::FileDescriptor* file = nullptr;
  if (request.has_file_containing_symbol()) {
    file = pool->FindFileContainingSymbol(request.file_containing_symbol());
  } else if (request.has_file_by_filename()) {
    file = pool->FindFileByName(request.file_by_filename());
  }
  // Request kinds not handled above also leave file null. The error travels inside a normal
  // response, so the stream stays open for the next request.
  if (!file) {
    response.mutable_error_response()->set_error_code(static_cast<int>(grpc::StatusCode::NOT_FOUND));
    response.mutable_error_response()->set_error_message("not found");
    return response;
  }
  std::set<std::string> seen;
  add_file(file, mode, seen, *response.mutable_file_descriptor_response());
  return response;
}

// One reflection stream: an answer to every request until the client ends.
class ReflectionReactor final : public grpc::ServerGenericBidiReactor {
 public:
  // The constructor starts the first read, and each callback starts the next step: read, answer,
  // write, read. One operation is in flight at a time, which is why a single pair of buffers is
  // enough.
  explicit ReflectionReactor(RelayMode mode) : mode_(mode) { StartRead(&in_); }
  void OnReadDone(bool ok) override {
    if (!ok) {
      Finish(grpc::Status::OK);
      return;
    }
    grpc::Slice joined;
    refl::ServerReflectionRequest request;
    if (!in_.DumpToSingleSlice(&joined).ok() ||
        !request.ParseFromArray(joined.begin(), static_cast<int>(joined.size()))) {
      Finish(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "unreadable request"));
      return;
    }
    grpc::Slice bytes(reflect(request, mode_).SerializeAsString());
    // The buffer has to live until OnWriteDone, so it is a member; a local would be gone when this
    // callback returns.
    out_ = grpc::ByteBuffer(&bytes, 1);
    StartWrite(&out_);
  }
  void OnWriteDone(bool ok) override {
    if (!ok) {
      Finish(grpc::Status::OK);
      return;
    }
    StartRead(&in_);
  }
  // gRPC calls this last, after which nothing uses the reactor, so the object made with new frees
  // itself here.
  void OnDone() override { delete this; }

 private:
  RelayMode mode_;
  grpc::ByteBuffer in_;
  grpc::ByteBuffer out_;
};

class Unimplemented final : public grpc::ServerGenericBidiReactor {
 public:
  Unimplemented() { Finish(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "")); }
  void OnDone() override { delete this; }
};

}  // namespace

struct ObserverServer::Reflection final : grpc::CallbackGenericService {
  explicit Reflection(RelayMode m) : mode(m) {}
  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override {
    // In unregistered mode GetFlows lands here as well and ends as UNIMPLEMENTED.
    if (ctx->method() != kReflectionMethod) return new Unimplemented;
    return new ReflectionReactor(mode);
  }
  RelayMode mode;
};

struct ObserverServer::Service final : observer::Observer::Service {
  Service(RelayMode m, int a) : mode(m), available(a) {}

  grpc::Status GetFlows(grpc::ServerContext*, const observer::GetFlowsRequest* request,
                        grpc::ServerWriter<observer::GetFlowsResponse>* writer) override {
    {
      // Handlers run on gRPC's threads while a test may call last_request. The note is taken
      // before the mode is looked at, so a call that ends at once is recorded too.
      std::lock_guard lock(mu);
      seen = SeenRequest{request->number(), request->follow()};
    }
    if (mode == RelayMode::immediate_end) return grpc::Status::OK;
    if (mode == RelayMode::no_flows) {
      for (int i = 0; i < 3; ++i) writer->Write(node_status());
      return grpc::Status::OK;
    }
    writer->Write(node_status());
    // With 600 available, a request for 20 gets 20 flows, one for 1000 gets 600 and one for 0 gets
    // none. available must not be negative, since the cast would make it huge.
    const auto n = std::min<std::uint64_t>(request->number(), static_cast<std::uint64_t>(available));
    for (std::uint64_t i = 0; i < n; ++i) {
      observer::GetFlowsResponse r;
      *r.mutable_flow() = make_flow(static_cast<int>(i));
      // A false result means the stream is closed, so further flows would go nowhere.
      if (!writer->Write(r)) break;
    }
    return grpc::Status::OK;
  }

  RelayMode mode;
  int available;
  mutable std::mutex mu;
  std::optional<SeenRequest> seen;
};

ObserverServer::ObserverServer(RelayMode mode, int available)
    : service_(std::make_unique<Service>(mode, available)), reflection_(std::make_unique<Reflection>(mode)) {
  grpc::ServerBuilder builder;
  // Port 0 lets the system pick a free one; port_ holds the choice only after BuildAndStart.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
  if (mode != RelayMode::unregistered) builder.RegisterService(service_.get());
  builder.RegisterCallbackGenericService(reflection_.get());
  server_ = builder.BuildAndStart();
}

ObserverServer::~ObserverServer() {
  // BuildAndStart gives null when it fails. Shutdown waits for running handlers, which still use
  // the services; server_ is declared after them and is therefore destroyed first.
  if (server_) server_->Shutdown();
}

std::optional<SeenRequest> ObserverServer::last_request() const {
  std::lock_guard lock(service_->mu);
  return service_->seen;
}

}  // namespace lumavane::hubble_testing
