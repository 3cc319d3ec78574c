// The address that stands for a context's cluster where the cluster cannot
// name itself (its kube-system namespace not readable): the same API server
// address and the same certificate authority.

#include <cctype>
#include <fstream>
#include <sstream>

#include "cluster/absolute_paths.hpp"
#include "cluster/manager.hpp"

namespace lumavane::cluster {

namespace {

// Scheme and host are case-blind and a trailing slash names the same root.
std::string normalized_server(std::string server) {
  while (!server.empty() && server.back() == '/') server.pop_back();
  const auto scheme = server.find("://");
  const auto host_end = server.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  const auto end = host_end == std::string::npos ? server.size() : host_end;
  for (std::size_t i = 0; i < end; ++i)
    server[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(server[i])));
  return server;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

std::string Manager::ClusterIdentity(const std::string& name) const {
  kubeconfig::Cluster entry;
  {
    std::shared_lock lock(mu_);
    const auto& config = rawConfig_.config;
    auto context = config.contexts.find(resolve(name));
    if (context == config.contexts.end()) return {};
    auto cluster = config.clusters.find(context->second.cluster);
    if (cluster == config.clusters.end()) return {};
    entry = cluster->second;
  }
  if (entry.server.empty()) return {};
  // The file is read without the lock: readers never wait for disk.
  make_paths_absolute(entry);
  std::string ca = entry.certificate_authority_data;
  if (ca.empty() && !entry.certificate_authority.empty()) ca = file_text(entry.certificate_authority);
  return normalized_server(entry.server) + "\n" + ca;
}

}  // namespace lumavane::cluster
