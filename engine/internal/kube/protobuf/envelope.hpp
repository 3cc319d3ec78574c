#pragma once
// The API server's protobuf envelope: four magic bytes, then a
// runtime.Unknown that names the kind and holds the object's message bytes.
// Sans-io.

#include <string>
#include <string_view>

#include "errors/result.hpp"

namespace lumavane::kube::pb {

inline constexpr std::string_view kProtobufMediaType = "application/vnd.kubernetes.protobuf";
// What a client asks for where a built-in kind is read: protobuf where the
// server has it, JSON for custom resources and servers without it.
inline constexpr std::string_view kProtobufOrJsonAccept = "application/vnd.kubernetes.protobuf, application/json";
inline constexpr std::string_view kEnvelopeMagic{"k8s\0", 4};

// True for the protobuf media type with any parameters (";stream=watch").
bool is_protobuf_media_type(std::string_view content_type);

struct Envelope {
  std::string api_version;
  std::string kind;
  std::string_view raw;  // the object's message, inside the bytes given
};

// Fails for bytes without the magic, a malformed Unknown, a field of the
// wrong wire type, or an encoding other than plain protobuf.
Result<Envelope> open_envelope(std::string_view bytes);

// The envelope's fields other than its object: the type, and the encoding
// checks. Shared with the list reader, which meets them around its items.
Status read_type_meta(std::string_view message, Envelope& into);
Status check_envelope_field(std::uint32_t number, std::string_view value);

}  // namespace lumavane::kube::pb
