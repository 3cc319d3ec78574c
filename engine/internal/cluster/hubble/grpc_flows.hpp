#pragma once
// The relay's flows over gRPC in plaintext, learned at run time: server
// reflection gives the descriptors of the observer service, and requests and
// replies are dynamic messages of those descriptors. Blocking: run these on
// a thread of their own, never on an executor's thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor_database.h>
#include <google/protobuf/dynamic_message.h>
#include <grpcpp/channel.h>

#include "cluster/hubble/records.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::hubble {

using Deadline = std::chrono::system_clock::time_point;

// The files one reflection answer carried, every import resolved among them.
struct ReflectionFiles {
  google::protobuf::SimpleDescriptorDatabase database;
  std::unique_ptr<google::protobuf::DescriptorPool> pool;
};

Result<std::unique_ptr<ReflectionFiles>> fetchReflectionFiles(Deadline deadline,
                                                              const std::shared_ptr<grpc::Channel>& channel,
                                                              const std::string& symbol);

// The GetFlows request for `n` flows and no follow. The descriptors are the
// relay's: a field of the expected name but another type or label (a repeated
// `number`, say) is refused here rather than set.
Result<std::unique_ptr<google::protobuf::Message>> makeFlowsRequest(google::protobuf::DynamicMessageFactory& factory,
                                                                    const google::protobuf::MethodDescriptor& method,
                                                                    std::uint64_t n);

// Up to `n` flows from the relay behind 127.0.0.1:`port`.
Result<std::vector<HubbleFlowSummary>> fetchHubbleFlows(Deadline deadline, std::uint16_t port, std::int64_t n);

}  // namespace lumavane::cluster::hubble
