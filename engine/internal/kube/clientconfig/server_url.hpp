#pragma once
// The API server's URL as a kubeconfig cluster names it.

#include <string>
#include <string_view>

#include "errors/result.hpp"

namespace lumavane::kube {

struct ServerUrl {
  std::string scheme;       // "https" or "http"
  std::string host;         // without the brackets of an IPv6 address
  std::string port;         // always set; 443 or 80 when the URL names none
  std::string path_prefix;  // "" or "/some/prefix", without trailing slash
};

// Parses a server URL. One without a scheme is taken as https. User
// information, a query or a fragment cannot be sent to an API server and
// are refused, as are other schemes and ports outside 1-65535.
Result<ServerUrl> parse_server_url(std::string_view server);

}  // namespace lumavane::kube
