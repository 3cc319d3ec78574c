#pragma once
// The namespace and name an object's message carries in its metadata, read
// alone and leniently: an object the decoders cannot read is still named
// when it is read again and in the error that tells of it. Sans-io.

#include <string>
#include <string_view>

namespace lumavane::kube::pb {

// "namespace/name", "name" for an object of no namespace, "" when the
// metadata names none. Fields after the first one that is not the wire
// format are not read.
std::string object_key(std::string_view message);

}  // namespace lumavane::kube::pb
