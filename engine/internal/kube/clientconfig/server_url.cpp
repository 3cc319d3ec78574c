/*
 * Checks a kubeconfig server address and splits it into scheme, host, port and path prefix,
 * filling in https and the default port where the text leaves them out. The steps run in order,
 * and the first one that fails decides the error.
 */
#include "kube/clientconfig/server_url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <boost/url/parse.hpp>

namespace lumavane::kube {

Result<ServerUrl> parse_server_url(std::string_view server) {
  std::string text(server);
  if (text.find("://") == std::string::npos) text = "https://" + text;
  // The URL itself stays out of the text: it may carry a password.
  auto bad = [](std::string why) { return Error("server URL " + why); };

  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return bad("is not a valid URL");
  const auto& url = *parsed;

  ServerUrl out;
  out.scheme = url.scheme();
  std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (out.scheme != "https" && out.scheme != "http") return bad("must use https or http");
  if (url.has_userinfo()) return bad("must not carry user information");
  if (url.has_query() || url.has_fragment()) return bad("must not have a query or fragment");
  out.host = url.host_address();
  if (out.host.empty()) return bad("has no host");

  out.port = url.port();
  if (out.port.empty()) {
    out.port = out.scheme == "https" ? "443" : "80";
  } else {
    int port = 0;
    auto [end, ec] = std::from_chars(out.port.data(), out.port.data() + out.port.size(), port);
    // The error code and end pointer catch overflow and leftover characters; the range check
    // refuses 0 and 70000.
    if (ec != std::errc() || end != out.port.data() + out.port.size() || port < 1 || port > 65535) {
      return bad("has an invalid port");
    }
  }

  // Stays percent-encoded, so "/a%20b//" ends up as "/a%20b".
  std::string path(url.encoded_path());
  if (!path.empty() && path.front() != '/') return bad("has an invalid path");
  while (!path.empty() && path.back() == '/') path.pop_back();
  out.path_prefix = path;
  return out;
}

}  // namespace lumavane::kube
