/*
 * Joins a relative path to the directory of its origin, made absolute first, and tidies dots by
 * text alone, without following symbolic links.
 */
#include "kube/kubeconfig/paths.hpp"

#include <filesystem>

namespace lumavane::kube::kubeconfig {

std::string resolve_path(const std::string& origin, const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty() || origin.empty() || fs::path(path).is_absolute()) return path;
  std::error_code ec;
  fs::path base = fs::absolute(fs::path(origin), ec);
  if (ec) base = fs::path(origin);
  return (base.parent_path() / path).lexically_normal().string();
}

}  // namespace lumavane::kube::kubeconfig
