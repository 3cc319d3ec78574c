#pragma once
// Failures of the request layer that are not an answer of the API server
// (those carry an ApiStatus, see api_status.hpp) and not the transport's.

#include <system_error>

namespace lumavane::kube {

enum class KubeErrc {
  // A name given for a URL path segment is not one: empty where required,
  // "." or "..", or holding "/" or "%". Outside input never changes the path.
  invalid_path_segment = 1,
  // A request cannot be built from its parts: a bad group or version, a name
  // without a resource, a sub-resource without a name, a raw path that is not
  // an absolute path of the server.
  invalid_request,
  // The server's answer is not what the request expects (not JSON, not an
  // object, a malformed watch event).
  invalid_response,
  // Discovery knows no resource for the kind asked for.
  unknown_kind,
};

const std::error_category& kube_category();
std::error_code make_error_code(KubeErrc e);

}  // namespace lumavane::kube

template <>
struct std::is_error_code_enum<lumavane::kube::KubeErrc> : std::true_type {};
