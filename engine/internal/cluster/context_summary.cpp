#include "cluster/context_summary.hpp"

#include <array>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace lumavane::cluster {

namespace bj = boost::json;

namespace {

// Host name endings of the managed Kubernetes API endpoints.
constexpr std::string_view eks_suffix = ".eks.amazonaws.com";
constexpr std::string_view aks_suffix = ".azmk8s.io";

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string detectAuthType(const kubeconfig::AuthInfo* user) {
  if (user == nullptr) return "unknown";
  if (user->exec) return "exec";
  if (!user->client_certificate_data.empty() || !user->client_certificate.empty()) return "cert";
  if (!user->token.empty() || !user->token_file.empty()) return "token";
  if (user->auth_provider) return "oidc";
  return "unknown";
}

std::string detectProvider(std::string_view context_name, std::string_view cluster_name, std::string_view server) {
  std::string text = lower(context_name);
  text += ' ';
  text += lower(cluster_name);
  text += ' ';
  text += lower(server);
  auto has = [&](std::string_view part) { return text.find(part) != std::string::npos; };
  if (has("kind")) return "kind";
  if (has("minikube")) return "minikube";
  if (has("eks") || has(eks_suffix)) return "eks";
  if (has("gke") || has("google")) return "gke";
  if (has("aks") || has(aks_suffix)) return "aks";
  return "generic";
}

ContextSummary summarize_context(const kubeconfig::Config& config, const std::string& name,
                                 const kubeconfig::Context& context, bool is_current) {
  ContextSummary s;
  s.name = name;
  s.cluster = context.cluster;
  if (auto it = config.clusters.find(context.cluster); it != config.clusters.end()) s.server = it->second.server;
  s.user = context.user;
  s.ns = context.ns.empty() ? "default" : context.ns;
  s.isCurrent = is_current;
  s.provider = detectProvider(name, s.cluster, s.server);
  auto user = config.auth_infos.find(context.user);
  s.authType = detectAuthType(user == config.auth_infos.end() ? nullptr : &user->second);
  return s;
}

void tag_invoke(bj::value_from_tag, bj::value& out, const ContextSummary& s) {
  out = bj::object{{"name", s.name},         {"cluster", s.cluster},   {"server", s.server},
                   {"user", s.user},         {"namespace", s.ns},      {"isCurrent", s.isCurrent},
                   {"provider", s.provider}, {"authType", s.authType}, {"configPath", s.configPath}};
}

void tag_invoke(bj::value_from_tag, bj::value& out, const ListContextsResult& r) {
  bj::object o;
  o["currentContext"] = r.currentContext;
  if (r.contexts.empty()) {
    o["contexts"] = nullptr;
  } else {
    bj::array list;
    list.reserve(r.contexts.size());
    for (const auto& c : r.contexts) list.push_back(bj::value_from(c));
    o["contexts"] = std::move(list);
  }
  o["configPath"] = r.configPath;
  out = std::move(o);
}

void tag_invoke(bj::value_from_tag, bj::value& out, const SwitchContextResult& r) {
  bj::object o;
  o["activeContext"] = r.activeContext;
  o["context"] = bj::value_from(r.context);
  o["status"] = r.status;
  out = std::move(o);
}

}  // namespace lumavane::cluster
