#pragma once
// Properties of the protobuf decoders (list answers, watch frames, the
// envelope, and what each kind read in protobuf makes of whatever message
// comes), shared by the fuzz targets, the replay of their seeds and the
// recorder of those seeds.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kube/rest/resource_path.hpp"

namespace lumavane::fuzz {

// A kind the engine reads in protobuf. Its name is that of its list's
// resource, of its seeds' folder and of its fuzz target.
struct ProtobufKind {
  std::string_view name;
  kube::ResourcePath path;  // of every namespace
  bool namespaced;
};

std::span<const ProtobufKind> protobuf_kinds();

// Reads `input` as a list answer of `kind` whole and in pieces, as a watch
// stream and as an envelope, making of every object met what the engine
// makes of one of that kind (its JSON form; for a pod its row too). Gives
// the first violation found (the two list readings disagree, the decoders
// disagree on a message, the kind is none of protobuf_kinds), or none; a
// crash or a sanitizer report is the other kind of failure.
std::optional<std::string> check_protobuf_decoding(std::string_view kind, std::string_view input);

}  // namespace lumavane::fuzz
