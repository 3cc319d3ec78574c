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
  const auto refused = [&] { return Error("new server URL must be an http or https URL with a host name or address"); };
  if (typed.size() > kMaxServerLength) return refused();
  for (unsigned char c : typed) {
    if (c < 0x20 || c == 0x7f) return refused();
  }
  // Another scheme would otherwise become a host named after it.
  if (typed.find("://") != std::string_view::npos && !typed.starts_with("http://") && !typed.starts_with("https://")) {
    return refused();
  }
  const std::string server = normalizeServerURL(typed);
  auto parsed = boost::urls::parse_uri(server);
  if (!parsed) return refused();
  const auto scheme = parsed->scheme_id();
  if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https) return refused();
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
  return server;
}

}  // namespace lumavane::cluster
