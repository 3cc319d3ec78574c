#include "cluster/search_list.hpp"

#include <cstdlib>
#include <filesystem>

#include "cluster/data_dir.hpp"
#include "cluster/names.hpp"

namespace lumavane::cluster {

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

SearchEnvironment search_environment_from_process() {
  return {env("HOME"),
          env("KUBECONFIG"),
          env("USERPROFILE"),
          env("ALLUSERSPROFILE"),
          env("PROGRAMDATA"),
          {"/etc/rancher/k3s/k3s.yaml", "/etc/kubernetes/admin.conf",
           "/var/snap/microk8s/current/credentials/client.config"}};
}

std::vector<std::string> system_search_list(const SearchEnvironment& e) {
  std::vector<std::string> paths;
  if (!e.home.empty()) {
    fs::path kube = fs::path(e.home) / ".kube";
    paths.push_back((kube / "config").string());
    paths.push_back((kube / "kubeconfig").string());
    if (auto files = list_store_files(kube.string(), false)) {
      for (auto& f : *files) paths.push_back(std::move(f));
    }
  }
  std::size_t start = 0;
  while (start <= e.kubeconfig.size() && !e.kubeconfig.empty()) {
    auto end = e.kubeconfig.find(':', start);
    if (end == std::string::npos) end = e.kubeconfig.size();
    if (auto entry = trim(std::string_view(e.kubeconfig).substr(start, end - start)); !entry.empty()) {
      paths.push_back(entry);
    }
    start = end + 1;
  }
  if (!e.userprofile.empty()) {
    fs::path kube = fs::path(e.userprofile) / ".kube";
    paths.push_back((kube / "config").string());
    paths.push_back((kube / "kubeconfig").string());
  }
  if (!e.allusersprofile.empty()) paths.push_back((fs::path(e.allusersprofile) / "kubernetes" / "admin.conf").string());
  if (!e.programdata.empty()) paths.push_back((fs::path(e.programdata) / "kubernetes" / "admin.conf").string());
  paths.insert(paths.end(), e.system_files.begin(), e.system_files.end());
  return paths;
}

std::string clean_path(const std::string& path) {
  std::string cleaned = fs::path(path).lexically_normal().string();
  while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
  return cleaned.empty() ? "." : cleaned;
}

}  // namespace lumavane::cluster
