#include "kube/clientconfig/client_config.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "kube/auth/exec_credential_source.hpp"
#include "kube/auth/token_file_source.hpp"
#include "kube/clientconfig/exec_plugin_config.hpp"
#include "kube/clientconfig/server_url.hpp"
#include "kube/kubeconfig/paths.hpp"
#include "kube/transport/proxy.hpp"

namespace lumavane::kube {

namespace {

using kubeconfig::AuthInfo;
using kubeconfig::Cluster;

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Reads a certificate, key or authority file named by an entry. The error
// names the file, never its content.
Result<std::string> read_material(const std::string& origin, const std::string& file, std::string_view member) {
  std::string path = kubeconfig::resolve_path(origin, file);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Error::wrap(Error::from_code(std::error_code(errno, std::generic_category())),
                       "reading " + std::string(member) + " file " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The authority the client trusts: data, a file, or (empty) the system roots.
Result<std::string> cluster_ca(const Cluster& cluster, const std::string& name) {
  std::string where = "cluster " + quoted(name);
  bool has_data = !cluster.certificate_authority_data.empty();
  bool has_file = !cluster.certificate_authority.empty();
  if (has_data && has_file) {
    return Error(where + " sets both certificate-authority-data and certificate-authority");
  }
  if (cluster.insecure_skip_tls_verify && (has_data || has_file)) {
    return Error(where + " sets insecure-skip-tls-verify together with a certificate authority");
  }
  if (has_data) return cluster.certificate_authority_data;
  if (has_file) {
    auto pem = read_material(cluster.origin, cluster.certificate_authority, "certificate-authority");
    if (!pem) return Error::wrap(std::move(pem).error(), where);
    return pem;
  }
  return std::string();
}

Status apply_cluster(TransportConfig& out, const Cluster& cluster, const std::string& name, std::string& ca_pem) {
  std::string where = "cluster " + quoted(name);
  if (cluster.server.empty()) return Error(where + " has no server");
  auto url = parse_server_url(cluster.server);
  if (!url) return Error::wrap(std::move(url).error(), where);
  out.scheme = url->scheme;
  out.host = url->host;
  out.port = url->port;
  out.path_prefix = url->path_prefix;

  auto ca = cluster_ca(cluster, name);
  if (!ca) return ca.error();
  ca_pem = *ca;
  out.tls.ca_pem = ca_pem;
  out.tls.insecure_skip_verify = cluster.insecure_skip_tls_verify;
  out.tls.server_name = cluster.tls_server_name;

  if (!cluster.proxy_url.empty()) {
    if (auto proxy = parse_proxy_url(cluster.proxy_url); !proxy) {
      return Error::wrap(std::move(proxy).error(), where + " proxy-url");
    }
    out.proxy_url = cluster.proxy_url;
  }
  return {};
}

// One of data or file for a certificate or key.
Result<std::string> data_or_file(const AuthInfo& user, const std::string& where, const std::string& data,
                                 const std::string& file, std::string_view member) {
  if (!data.empty() && !file.empty()) {
    return Error(where + " sets both " + std::string(member) + "-data and " + std::string(member));
  }
  if (!data.empty()) return data;
  if (!file.empty()) return read_material(user.origin, file, member);
  return std::string();
}

Status apply_client_certificate(TransportConfig& out, const AuthInfo& user, const std::string& where) {
  auto cert = data_or_file(user, where, user.client_certificate_data, user.client_certificate, "client-certificate");
  if (!cert) return cert.error();
  auto key = data_or_file(user, where, user.client_key_data, user.client_key, "client-key");
  if (!key) return key.error();
  if (cert->empty() != key->empty()) {
    return Error(where + (cert->empty() ? " sets a client key without a client certificate"
                                        : " sets a client certificate without a client key"));
  }
  out.tls.client_cert_pem = std::move(*cert);
  out.tls.client_key_pem = std::move(*key);
  return {};
}

Status apply_credentials(TransportConfig& out, const AuthInfo& user, const std::string& where, const Cluster& cluster,
                         const std::string& ca_pem) {
  bool token = !user.token.empty() || !user.token_file.empty();
  bool basic = !user.username.empty() || !user.password.empty();
  bool provider = user.auth_provider.has_value();
  if (int(token) + int(basic) + int(provider) > 1) {
    return Error(where + " sets more than one of token, basic auth (username and password) and auth-provider");
  }
  if (user.exec && provider) return Error(where + " sets both an exec plugin and an auth-provider");

  if (!user.token_file.empty()) {
    out.credentials = std::make_shared<TokenFileSource>(kubeconfig::resolve_path(user.origin, user.token_file));
  } else if (!user.token.empty()) {
    out.bearer_token = user.token;
  } else if (basic) {
    out.username = user.username;
    out.password = user.password;
  } else if (provider) {
    auto id_token = user.auth_provider->config.find("id-token");
    if (id_token == user.auth_provider->config.end() || id_token->second.empty()) {
      return Error(where + " auth-provider " + quoted(user.auth_provider->name) +
                   " holds no id-token (only an id-token can be sent)");
    }
    out.bearer_token = id_token->second;
  } else if (user.exec && out.tls.client_cert_pem.empty()) {
    auto spec = exec_plugin_spec(user, cluster, ca_pem);
    if (!spec) return Error::wrap(std::move(spec).error(), where);
    auto source = ExecCredentialSource::create(std::move(*spec));
    if (!source) return Error::wrap(std::move(source).error(), where);
    out.credentials = std::move(*source);
  }
  return {};
}

Status apply_impersonation(TransportConfig& out, const AuthInfo& user, const std::string& where) {
  if (user.impersonate.empty() &&
      (!user.impersonate_uid.empty() || !user.impersonate_groups.empty() || !user.impersonate_user_extra.empty())) {
    return Error(where + " impersonates a uid, groups or extras without a user (as)");
  }
  out.impersonate.user = user.impersonate;
  out.impersonate.uid = user.impersonate_uid;
  out.impersonate.groups = user.impersonate_groups;
  out.impersonate.extra = user.impersonate_user_extra;
  return {};
}

}  // namespace

Result<TransportConfig> transport_config_for_context(const kubeconfig::Config& config, std::string_view context_name) {
  std::string name(context_name.empty() ? std::string_view(config.current_context) : context_name);
  if (name.empty()) return Error("no context given and the kubeconfig has no current-context");
  auto ctx = config.contexts.find(name);
  if (ctx == config.contexts.end()) return Error("context " + quoted(name) + " does not exist in the kubeconfig");
  const auto& context = ctx->second;

  auto cluster = config.clusters.find(context.cluster);
  if (cluster == config.clusters.end()) {
    return Error("cluster " + quoted(context.cluster) + " of context " + quoted(name) + " does not exist");
  }
  // A context without a user connects anonymously; one naming a missing user is a mistake.
  static const AuthInfo anonymous;
  const AuthInfo* user = &anonymous;
  if (!context.user.empty()) {
    auto found = config.auth_infos.find(context.user);
    if (found == config.auth_infos.end()) {
      return Error("user " + quoted(context.user) + " of context " + quoted(name) + " does not exist");
    }
    user = &found->second;
  }
  std::string where = "user " + quoted(context.user);

  TransportConfig out;
  std::string ca_pem;
  if (auto st = apply_cluster(out, cluster->second, context.cluster, ca_pem); !st) return st.error();
  if (auto st = apply_client_certificate(out, *user, where); !st) return st.error();
  if (auto st = apply_credentials(out, *user, where, cluster->second, ca_pem); !st) return st.error();
  if (auto st = apply_impersonation(out, *user, where); !st) return st.error();
  out.request_timeout = kContextRequestTimeout;
  out.qps = kContextQps;
  out.burst = kContextBurst;
  return out;
}

TransportConfig for_long_lived_streams(TransportConfig config) {
  config.request_timeout.reset();
  config.answer_timeout = kStreamAnswerTimeout;
  return config;
}

}  // namespace lumavane::kube
