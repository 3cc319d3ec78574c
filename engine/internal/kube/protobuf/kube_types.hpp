#pragma once
// The descriptors of the kube types (the messages of this directory's
// .proto files), built into the program: the generated classes are lite and
// carry none. Loaded once, on first use.

#include <string_view>

#include <google/protobuf/message_lite.h>

namespace google::protobuf {
class Descriptor;
}

namespace lumavane::kube::pb {

// The descriptor of the message type named `full_name`
// ("lumavane.kube.pb.Deployment"); null for a name that is none of them.
const google::protobuf::Descriptor* kube_type(std::string_view full_name);

// The descriptor of `message`'s type; null when it is not a kube type.
const google::protobuf::Descriptor* kube_type_of(const google::protobuf::MessageLite& message);

}  // namespace lumavane::kube::pb
