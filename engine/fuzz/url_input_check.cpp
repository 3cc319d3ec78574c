#include "url_input_check.hpp"

#include "cluster/endpoint_rules.hpp"
#include "cluster/probe.hpp"
#include "diagnostics/runner.hpp"
#include "kube/clientconfig/server_url.hpp"
#include "kube/transport/proxy.hpp"

namespace lumavane::fuzz {

namespace {

// Digits of a value from 1 to 65535; leading zeros are kept as written.
bool port_number(std::string_view port) {
  if (port.empty()) return false;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return false;
  }
  return value >= 1;
}

bool has_control(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

std::optional<std::string> check_server_url(std::string_view text) {
  auto url = kube::parse_server_url(text);
  if (!url) {
    // The URL may carry a password: its text never goes into the message.
    if (!url.error().text().starts_with("server URL ")) return "an error text of another form";
    return std::nullopt;
  }
  if (url->scheme != "https" && url->scheme != "http") return "a scheme other than http or https";
  if (url->host.empty()) return "no host";
  if (!port_number(url->port)) return "a port that is no TCP port: " + url->port;
  if (!url->path_prefix.empty() && (url->path_prefix.front() != '/' || url->path_prefix.back() == '/')) {
    return "a path prefix of another form";
  }
  // The network stage of a diagnosis reads the URL built back from it.
  kube::TransportConfig config;
  config.scheme = url->scheme;
  config.host = url->host;
  config.port = url->port;
  config.path_prefix = url->path_prefix;
  auto target = diagnostics::network_target(diagnostics::server_url_of(config));
  if (target && target->port.empty()) return "a network target without a port";
  return std::nullopt;
}

std::optional<std::string> check_proxy_url(std::string_view text) {
  auto proxy = kube::parse_proxy_url(text);
  if (!proxy) return std::nullopt;
  if (proxy->host.empty()) return "no host";
  if (proxy->port.empty()) return "no port";
  for (char c : proxy->port) {
    if (c < '0' || c > '9') return "a port that is not digits";
  }
  if (!proxy->authorization.empty() && !proxy->authorization.starts_with("Basic "))
    return "credentials of another form";
  (void)kube::host_port(proxy->host, proxy->port);
  return std::nullopt;
}

std::optional<std::string> check_endpoint_rules(std::string_view text) {
  if (cluster::normalizeServerURL(text).empty()) return "an empty normalized server";
  (void)cluster::comparable_server(text);
  auto stored = cluster::server_url_to_store(text);
  if (!stored) return std::nullopt;
  if (*stored != text) return "a stored server that differs from the typed one";
  if (has_control(*stored)) return "a stored server with a control character";
  // Schemes compare without regard to case.
  auto lower = *stored;
  for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) return "stored a server of another scheme";
  return std::nullopt;
}

// The probe of an endpoint before it is stored, and the diagnosis's network
// stage, read a server URL the same way.
std::optional<std::string> check_probe_address(std::string_view text) {
  auto address = cluster::probe_address(text);
  if (address && (address->host.empty() || address->port.empty())) return "a probe address without host or port";
  auto target = diagnostics::network_target(text);
  if (target && target->port.empty()) return "a network target without a port";
  if (target && address && target->host != address->host) return "the probe and the diagnosis name other hosts";
  return std::nullopt;
}

}  // namespace

const std::vector<UrlEntry>& url_entries() {
  static const std::vector<UrlEntry> entries{
      {"server_url", check_server_url},
      {"proxy_url", check_proxy_url},
      {"endpoint_rules", check_endpoint_rules},
      {"probe_address", check_probe_address},
  };
  return entries;
}

}  // namespace lumavane::fuzz
