#include "cluster/data_dir.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kube/kubeconfig/write.hpp"

namespace lumavane::cluster {

namespace fs = std::filesystem;

Result<std::string> getLumavaneDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Error("$HOME is not defined");
  fs::path dir = fs::path(home) / ".lumavane" / "clusters";
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return dir.string();
  // Directories made here are the owner's only (the store holds
  // credentials); existing ones keep their modes.
  for (const auto& part : {dir.parent_path().parent_path(), dir.parent_path(), dir}) {
    if (fs::is_directory(part, ec)) continue;
    fs::create_directory(part, ec);
    if (ec && !fs::is_directory(part)) return Error::wrap(Error::from_code(ec), "mkdir " + part.string());
    fs::permissions(part, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  return dir.string();
}

Result<std::vector<std::string>> list_store_files(const std::string& dir, bool readable_only) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Error::wrap(Error::from_code(ec), "open " + dir);
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code type_ec;
    auto link_status = entry.symlink_status(type_ec);
    if (!type_ec && fs::is_directory(link_status)) continue;
    if (readable_only) {
      auto target = fs::status(entry.path(), type_ec);
      if (type_ec || !fs::exists(target)) continue;
      if (fs::is_directory(target)) continue;
    }
    names.push_back(name);
  }
  if (ec) return Error::wrap(Error::from_code(ec), "read " + dir);
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const auto& n : names) paths.push_back((fs::path(dir) / n).string());
  return paths;
}

void remove_write_leftovers(const std::string& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!kube::kubeconfig::is_write_leftover(it->path().filename().string())) continue;
    std::error_code entry_ec;
    if (!fs::is_regular_file(it->symlink_status(entry_ec)) || entry_ec) continue;
    kube::kubeconfig::remove_abandoned_write(it->path().string());
  }
}

std::vector<std::string> discoverConfigFiles(const std::string& configPath) {
  if (!configPath.empty()) return {configPath};
  auto dir = getLumavaneDir();
  if (!dir) return {};
  // Every load, the first one included, clears what killed writes left.
  remove_write_leftovers(*dir);
  auto files = list_store_files(*dir, true);
  if (!files) return {};
  return std::move(*files);
}

bool is_inside(const std::string& path, const std::string& dir) {
  auto p = fs::path(path).lexically_normal();
  auto d = fs::path(dir).lexically_normal();
  auto rel = p.lexically_relative(d);
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace lumavane::cluster
