#include "cluster/endpoint_rules.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace lumavane::cluster {

namespace {

// Far longer than any server's URL; a longer text is no endpoint.
constexpr std::size_t kMaxServerLength = 2048;

bool dns_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.back() == '.') host.remove_suffix(1);
  while (!host.empty()) {
    const auto dot = host.find('.');
    const auto label = host.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
    if (host.empty()) return false;
  }
  return true;
}

// Digits only, 1 to 65535.
bool tcp_port(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

std::string normalizeServerURL(std::string_view server) {
  std::string text(server);
  if (!text.starts_with("http://") && !text.starts_with("https://")) text = "https://" + text;
  auto parsed = boost::urls::parse_uri_reference(text);
  if (!parsed) return text;
  boost::urls::url url(*parsed);
  // An empty port ("host:") counts as none.
  if (!url.has_port() || url.port().empty()) url.set_port_number(kDefaultApiServerPort);
  return std::string(url.buffer());
}

std::string comparable_server(std::string_view server) {
  std::string out(server);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

void apply_insecure_rule(kubeconfig::Cluster& cluster, std::optional<bool> insecure) {
  if (!insecure) return;
  cluster.insecure_skip_tls_verify = *insecure;
  if (*insecure) {
    cluster.certificate_authority.clear();
    cluster.certificate_authority_data.clear();
  }
}

Result<std::string> server_url_to_store(std::string_view typed) {
  const auto refused = [] {
    return Error(
        "new server URL must be an absolute http:// or https:// URL with a host, such as https://192.0.2.7:6443");
  };
  if (typed.size() > kMaxServerLength) return refused();
  for (unsigned char c : typed) {
    if (c < 0x20 || c == 0x7f) return refused();
  }
  auto parsed = boost::urls::parse_absolute_uri(typed);
  if (!parsed) return refused();
  const auto scheme = parsed->scheme_id();
  if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https) return refused();
  // A server is scheme, host, port and path; credentials, a query or a
  // fragment in it are a mistake, never a server.
  if (parsed->has_userinfo() || parsed->has_query() || parsed->has_fragment()) return refused();
  if (parsed->has_port() && !tcp_port(parsed->port())) return refused();
  switch (parsed->host_type()) {
    case boost::urls::host_type::ipv4:
    case boost::urls::host_type::ipv6:
      break;
    case boost::urls::host_type::name:
      if (!dns_name(parsed->encoded_host())) return refused();
      break;
    default:
      return refused();
  }
  // Stored as written: a URL without a port means its scheme's own.
  return std::string(typed);
}

Result<std::string> override_server_to_store(std::string_view typed) {
  // A scheme of another kind is refused, not read as a host named like it.
  const bool http = typed.starts_with("http://") || typed.starts_with("https://");
  if (!http && typed.find("://") != std::string_view::npos) return server_url_to_store(typed);
  return server_url_to_store(normalizeServerURL(typed));
}

}  // namespace lumavane::cluster
