#include "cluster/endpoint_rules.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace lumavane::cluster {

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

}  // namespace lumavane::cluster
