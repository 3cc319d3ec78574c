#pragma once
// What the engine tells about one kubeconfig context, and the records of the
// context list and switch.

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "kube/kubeconfig/config.hpp"

namespace lumavane::cluster {

namespace kubeconfig = kube::kubeconfig;

struct ContextSummary {
  std::string name;
  std::string cluster;
  std::string server;  // "" when the cluster entry is missing
  std::string user;
  std::string ns;  // "default" when the context names none
  bool isCurrent = false;
  std::string provider;  // ProviderType
  std::string authType;  // AuthType
  // The file the context is read from, for tools that read kubeconfig files
  // themselves: a store file, or the file named on the command line.
  std::string configPath;
};

struct ListContextsResult {
  std::string currentContext;
  std::vector<ContextSummary> contexts;  // by name; written as null when empty
  std::string configPath;
};

struct SwitchContextResult {
  std::string activeContext;
  ContextSummary context;
  std::string status;  // "ready"
};

// "exec", "cert", "token", "oidc" or "unknown" (also for no user entry).
std::string detectAuthType(const kubeconfig::AuthInfo* user);

// "kind", "minikube", "eks", "gke", "aks" or "generic", by substrings of the
// three texts joined and lower-cased.
std::string detectProvider(std::string_view context_name, std::string_view cluster_name, std::string_view server);

// The summary of context `name` (entry `context`) in `config`.
ContextSummary summarize_context(const kubeconfig::Config& config, const std::string& name,
                                 const kubeconfig::Context& context, bool is_current);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ContextSummary& s);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListContextsResult& r);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const SwitchContextResult& r);

}  // namespace lumavane::cluster
