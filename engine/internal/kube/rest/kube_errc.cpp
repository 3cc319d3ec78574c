#include "kube/rest/kube_errc.hpp"

#include <string>

namespace lumavane::kube {

namespace {

class KubeCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "kube"; }
  std::string message(int ev) const override {
    switch (static_cast<KubeErrc>(ev)) {
      case KubeErrc::invalid_path_segment:
        return "invalid path segment";
      case KubeErrc::invalid_request:
        return "invalid request";
      case KubeErrc::invalid_response:
        return "invalid response from the server";
      case KubeErrc::unknown_kind:
        return "no matches for kind";
    }
    return "unknown kube error";
  }
};

}  // namespace

const std::error_category& kube_category() {
  static const KubeCategory category;
  return category;
}

std::error_code make_error_code(KubeErrc e) { return {static_cast<int>(e), kube_category()}; }

}  // namespace lumavane::kube
