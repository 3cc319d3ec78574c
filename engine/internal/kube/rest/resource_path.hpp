#pragma once
// The one place where request paths are built: group, version, namespace,
// resource, name, sub-resource (and the path below a proxy sub-resource),
// each validated and percent-encoded, so a name from outside input can never
// change which API path is called. Query values are encoded here too.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/result.hpp"

namespace lumavane::kube {

struct ResourcePath {
  std::string group;        // "" for the core group
  std::string version;      // "v1", "v1beta1"
  std::string ns;           // "" for cluster-scoped resources and for all namespaces
  std::string resource;     // plural name: "pods"
  std::string name;         // "" for the collection
  std::string subresource;  // "status", "log", "proxy", "ephemeralcontainers", ...
  std::string tail;         // path below the sub-resource ("healthz/ready"), proxies only

  static ResourcePath core(std::string resource) { return {"", "v1", "", std::move(resource), "", "", ""}; }
  static ResourcePath of(std::string group, std::string version, std::string resource) {
    return {std::move(group), std::move(version), "", std::move(resource), "", "", ""};
  }
  ResourcePath in(std::string namespace_name) const {
    auto p = *this;
    p.ns = std::move(namespace_name);
    return p;
  }
  ResourcePath named(std::string object_name) const {
    auto p = *this;
    p.name = std::move(object_name);
    return p;
  }
  ResourcePath sub(std::string sub_resource, std::string below = {}) const {
    auto p = *this;
    p.subresource = std::move(sub_resource);
    p.tail = std::move(below);
    return p;
  }
};

// "" when `segment` may be used as one path segment; otherwise the reason.
// The rule of the API server's names: not empty, not "." or "..", no "/" or "%".
Status validate_path_segment(std::string_view segment, std::string_view what);

// Every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~) as %XX.
std::string percent_encode(std::string_view text);

// Validates and encodes one segment (for callers that build raw paths).
Result<std::string> escape_path_segment(std::string_view segment);

// "/api/v1/namespaces/default/pods/web-0/log", "/apis/apps/v1/deployments".
Result<std::string> build_path(const ResourcePath& path);
// The root of one group version: "/api/v1", "/apis/apps/v1".
Result<std::string> group_version_path(std::string_view group, std::string_view version);

class Query {
 public:
  Query& add(std::string_view key, std::string_view value);
  bool empty() const { return text_.empty(); }
  // "?a=1&b=x%20y", or "" without parameters.
  std::string encoded() const { return text_.empty() ? std::string() : "?" + text_; }

 private:
  std::string text_;
};

// Checks a raw absolute path given by engine code ("/apis/metrics.k8s.io/
// v1beta1/nodes", "/version?timeout=3s"): it must start with "/", hold only
// URL path and query characters with well-formed %XX escapes, and have no
// "." or ".." segment (also escaped), no empty segment and no fragment.
Status check_raw_path(std::string_view path);

}  // namespace lumavane::kube
