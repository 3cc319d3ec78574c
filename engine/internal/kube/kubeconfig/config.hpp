#pragma once
// The kubeconfig file in memory: named clusters, users and contexts, the
// current context, preferences and extensions.
//
// Every record keeps the members it was read from (`raw`), unknown ones
// included, so writing a loaded file back changes only the members a caller
// changed; unchanged members keep their written form. Entries remember the
// file they came from (`origin`), against whose directory their relative
// paths resolve (see paths.hpp). The `*-data` members hold the decoded bytes;
// the file holds them in base64.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace lumavane::kube::kubeconfig {

namespace bj = boost::json;

// Tag for members held in the file as base64 and in memory as bytes.
struct Base64 {};
inline constexpr Base64 as_base64{};

struct NamedExtension {
  std::string name;
  bj::value extension;
  bool operator==(const NamedExtension&) const = default;
};
using Extensions = std::vector<NamedExtension>;

struct Cluster {
  std::string server;
  std::string tls_server_name;
  bool insecure_skip_tls_verify = false;
  std::string certificate_authority;       // file path
  std::string certificate_authority_data;  // PEM
  std::string proxy_url;
  bool disable_compression = false;
  Extensions extensions;

  std::string origin;  // file read from; "" when built in memory
  bj::object raw;      // members as read

  template <class V, class Self>
  static void members(V& v, Self& c) {
    v("server", c.server);
    v("tls-server-name", c.tls_server_name);
    v("insecure-skip-tls-verify", c.insecure_skip_tls_verify);
    v("certificate-authority", c.certificate_authority);
    v("certificate-authority-data", c.certificate_authority_data, as_base64);
    v("proxy-url", c.proxy_url);
    v("disable-compression", c.disable_compression);
    v("extensions", c.extensions);
  }
  bool operator==(const Cluster&) const = default;
};

struct ExecEnvVar {
  std::string name;
  std::string value;
  bj::object raw;

  template <class V, class Self>
  static void members(V& v, Self& e) {
    v("name", e.name);
    v("value", e.value);
  }
  bool operator==(const ExecEnvVar&) const = default;
};

// An exec credential plugin (client.authentication.k8s.io).
struct ExecConfig {
  std::string command;
  std::vector<std::string> args;
  std::vector<ExecEnvVar> env;
  std::string api_version;
  std::string install_hint;
  bool provide_cluster_info = false;
  // "Never", "IfAvailable" or "Always"; empty means the version's default.
  std::string interactive_mode;
  bj::object raw;

  template <class V, class Self>
  static void members(V& v, Self& e) {
    v("command", e.command);
    v("args", e.args);
    v("env", e.env);
    v("apiVersion", e.api_version);
    v("installHint", e.install_hint);
    v("provideClusterInfo", e.provide_cluster_info);
    v("interactiveMode", e.interactive_mode);
  }
  bool operator==(const ExecConfig&) const = default;
};

struct AuthProvider {
  std::string name;
  std::map<std::string, std::string> config;
  bj::object raw;

  template <class V, class Self>
  static void members(V& v, Self& a) {
    v("name", a.name);
    v("config", a.config);
  }
  bool operator==(const AuthProvider&) const = default;
};

// A user entry.
struct AuthInfo {
  std::string client_certificate;       // file path
  std::string client_certificate_data;  // PEM
  std::string client_key;               // file path
  std::string client_key_data;          // PEM
  std::string token;
  std::string token_file;
  std::string impersonate;
  std::string impersonate_uid;
  std::vector<std::string> impersonate_groups;
  std::map<std::string, std::vector<std::string>> impersonate_user_extra;
  std::string username;
  std::string password;
  std::optional<AuthProvider> auth_provider;
  std::optional<ExecConfig> exec;
  Extensions extensions;

  std::string origin;
  bj::object raw;

  template <class V, class Self>
  static void members(V& v, Self& a) {
    v("client-certificate", a.client_certificate);
    v("client-certificate-data", a.client_certificate_data, as_base64);
    v("client-key", a.client_key);
    v("client-key-data", a.client_key_data, as_base64);
    v("token", a.token);
    v("tokenFile", a.token_file);
    v("as", a.impersonate);
    v("as-uid", a.impersonate_uid);
    v("as-groups", a.impersonate_groups);
    v("as-user-extra", a.impersonate_user_extra);
    v("username", a.username);
    v("password", a.password);
    v("auth-provider", a.auth_provider);
    v("exec", a.exec);
    v("extensions", a.extensions);
  }
  bool operator==(const AuthInfo&) const = default;
};

struct Context {
  std::string cluster;
  std::string user;
  std::string ns;
  Extensions extensions;

  std::string origin;
  bj::object raw;

  template <class V, class Self>
  static void members(V& v, Self& c) {
    v("cluster", c.cluster);
    v("user", c.user);
    v("namespace", c.ns);
    v("extensions", c.extensions);
  }
  bool operator==(const Context&) const = default;
};

struct Preferences {
  bool colors = false;
  Extensions extensions;
  bj::object raw;

  template <class V, class Self>
  static void members(V& v, Self& p) {
    v("colors", p.colors);
    v("extensions", p.extensions);
  }
  bool operator==(const Preferences&) const = default;
};

struct Config {
  std::string api_version = "v1";
  std::string kind = "Config";
  Preferences preferences;
  std::map<std::string, Cluster> clusters;
  std::map<std::string, AuthInfo> auth_infos;  // the "users" list
  std::map<std::string, Context> contexts;
  std::string current_context;
  Extensions extensions;

  // The document as read; empty for a configuration built in memory, which
  // is written in the full published form.
  bj::object raw;

  // Members other than the three named lists, which the reader and writer
  // handle themselves.
  template <class V, class Self>
  static void members(V& v, Self& c) {
    v("apiVersion", c.api_version);
    v("kind", c.kind);
    v("preferences", c.preferences);
    v("current-context", c.current_context);
    v("extensions", c.extensions);
  }
};

}  // namespace lumavane::kube::kubeconfig
