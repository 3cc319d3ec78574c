/*
 * Names, loads, writes and removes kubeconfig files at paths the caller gives, leaving parsing and
 * writing to kube::kubeconfig and keeping no state between calls.
 */
#include "cluster/store_files.hpp"

#include <filesystem>
#include <system_error>

#include "kube/kubeconfig/read.hpp"
#include "kube/kubeconfig/write.hpp"

namespace lumavane::cluster {

namespace fs = std::filesystem;

std::string unused_store_path(const std::string& dir, const std::string& stem) {
  auto taken = [](const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symlink also takes its name.
    return fs::exists(fs::symlink_status(p, ec));
  };
  fs::path path = fs::path(dir) / (stem + ".kubeconfig");
  // With "a.kubeconfig" and "a-2.kubeconfig" present, stem "a" gives "a-3.kubeconfig".
  for (int n = 2; taken(path); ++n) path = fs::path(dir) / (stem + "-" + std::to_string(n) + ".kubeconfig");
  return path.string();
}

Status write_store_file(const kubeconfig::Config& config, const std::string& path) {
  return kubeconfig::write_file(config, path);
}

Result<kubeconfig::Config> load_kubeconfig_file(const std::string& path) {
  std::error_code ec;
  // A missing path is no directory either, so load_file gets to report it.
  if (fs::is_directory(path, ec)) {
    return Error::wrap(Error::from_code(std::make_error_code(std::errc::is_a_directory)), "read " + path);
  }
  return kubeconfig::load_file(path);
}

Status remove_store_file(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Error::from_code(ec);
  return {};
}

}  // namespace lumavane::cluster
