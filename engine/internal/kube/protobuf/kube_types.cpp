#include "kube/protobuf/kube_types.hpp"

#include <cstddef>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message_lite.h>

namespace lumavane::kube::pb {

extern const unsigned char kKubeTypeDescriptors[];
extern const std::size_t kKubeTypeDescriptorsSize;

namespace gp = google::protobuf;

namespace {

// Built from the program's own descriptor set: a file that does not build
// is a fault of the build, and leaves its types unknown.
const gp::DescriptorPool& pool() {
  static const gp::DescriptorPool* const built = [] {
    auto* p = new gp::DescriptorPool();
    gp::FileDescriptorSet set;
    if (set.ParseFromArray(kKubeTypeDescriptors, static_cast<int>(kKubeTypeDescriptorsSize))) {
      // protoc writes each file after the ones it imports.
      for (const auto& file : set.file()) (void)p->BuildFile(file);
    }
    return p;
  }();
  return *built;
}

}  // namespace

const gp::Descriptor* kube_type(std::string_view full_name) {
  return pool().FindMessageTypeByName(std::string(full_name));
}

const gp::Descriptor* kube_type_of(const gp::MessageLite& message) { return kube_type(message.GetTypeName()); }

}  // namespace lumavane::kube::pb
