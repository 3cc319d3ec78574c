#pragma once
// Requests and limits summed over a pod's containers, as the pod row and the
// overview count them: whole millicores of "cpu", whole units of "memory", a
// fraction counting as one more; an unreadable quantity adds nothing.

#include <cstdint>

#include "kube/protobuf/core.pb.h"

namespace lumavane::cluster::summary {

enum class ResourceSide { requests, limits };

std::int64_t sum_cpu_millis(const google::protobuf::RepeatedPtrField<kube::pb::Container>& containers,
                            ResourceSide side);
std::int64_t sum_memory_units(const google::protobuf::RepeatedPtrField<kube::pb::Container>& containers,
                              ResourceSide side);

}  // namespace lumavane::cluster::summary
