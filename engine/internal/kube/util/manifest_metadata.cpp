#include "kube/util/manifest_metadata.hpp"

namespace lumavane::kube {

namespace bj = boost::json;

bj::object& metadata_of(bj::object& manifest) {
  auto& metadata = manifest["metadata"];
  if (!metadata.is_object()) metadata = bj::object();
  return metadata.get_object();
}

void take_stored_version(bj::object& manifest, const bj::value& stored) {
  auto& metadata = metadata_of(manifest);
  if (const auto* named = metadata.if_contains("resourceVersion");
      named && named->is_string() && !named->get_string().empty()) {
    return;
  }
  const auto* stored_metadata = stored.is_object() ? stored.get_object().if_contains("metadata") : nullptr;
  const auto* version = stored_metadata && stored_metadata->is_object()
                            ? stored_metadata->get_object().if_contains("resourceVersion")
                            : nullptr;
  if (version && version->is_string()) {
    metadata["resourceVersion"] = *version;
  } else {
    metadata.erase("resourceVersion");
  }
}

}  // namespace lumavane::kube
