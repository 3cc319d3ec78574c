#pragma once
// What the transport needs to reach one API server: a small record of its
// own, built by the client-configuration layer from a kubeconfig context. The
// transport never sees the kubeconfig itself.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/transport/outcome.hpp"

namespace lumavane::kube {

struct TlsMaterial {
  // PEM bundle of the trusted authorities; empty means the system roots.
  std::string ca_pem;
  // PEM client certificate (chain) and its private key (PKCS#1, PKCS#8 or SEC1); both or neither.
  std::string client_cert_pem;
  std::string client_key_pem;
  // Name checked against the server certificate and sent as SNI instead of the URL's host.
  std::string server_name;
  bool insecure_skip_verify = false;
};

struct Impersonation {
  std::string user;
  std::string uid;
  std::vector<std::string> groups;
  std::map<std::string, std::vector<std::string>> extra;
};

// A credential fetched at request time (exec plugin, token file).
struct Credential {
  std::string bearer_token;
  std::string client_cert_pem;
  std::string client_key_pem;
  std::optional<std::chrono::system_clock::time_point> expiry;
};

// Source of request-time credentials. Implementations cache and are safe to
// call from many requests at once.
class CredentialSource {
 public:
  virtual ~CredentialSource() = default;
  virtual boost::asio::awaitable<Result<Credential>> async_credential(CallContext ctx) = 0;
  // After a 401: forget `used` if it is still the cached one. Returns true when
  // a retry may obtain a different credential.
  virtual bool invalidate(const Credential& used) = 0;
};

struct TransportConfig {
  // Parsed server URL: scheme "https" or "http", host (without brackets), port
  // (always set; the scheme's default when the URL had none) and a path prefix
  // without trailing slash ("" or "/some/prefix").
  std::string scheme = "https";
  std::string host;
  std::string port;
  std::string path_prefix;

  TlsMaterial tls;

  // At most one of: static bearer token, basic auth, credential source.
  std::string bearer_token;
  std::string username;
  std::string password;
  std::shared_ptr<CredentialSource> credentials;

  Impersonation impersonate;
  // "http://host:port" (CONNECT) or empty for a direct connection.
  std::string proxy_url;
  std::string user_agent = "lumavane-engine/0.1.0";

  // Limit for one whole request, body included; none for long-lived streams.
  std::optional<std::chrono::milliseconds> request_timeout = std::chrono::seconds(10);
  // Limit for the answer's header (connection and request included), for
  // long-lived streams whose body has no limit: a server that accepts and
  // never answers does not hold a watch open for ever.
  std::optional<std::chrono::milliseconds> answer_timeout;
  // Told of every exchange's outcome (see Outcome).
  OutcomeObserver observer;
  double qps = 50;
  int burst = 100;
};

}  // namespace lumavane::kube
