#pragma once
// Rules for the server endpoint of a cluster entry: how a typed-in server
// becomes a URL, how two servers are compared, and what the insecure flag
// does to an entry's TLS settings.

#include <optional>
#include <string>
#include <string_view>

#include "errors/result.hpp"
#include "kube/kubeconfig/config.hpp"

namespace lumavane::cluster {

namespace kubeconfig = kube::kubeconfig;

inline constexpr int kDefaultApiServerPort = 6443;

// `server` (already trimmed) with "https://" in front unless it names http
// or https, and the default port whenever the URL has no explicit port. A
// text that is no URL is returned with only the scheme added.
std::string normalizeServerURL(std::string_view server);

// What a repair may store as a cluster's server: `typed` (trimmed, not
// empty) as it is, refused unless it is an absolute http or https URL whose
// host is a DNS name or an address, with no credentials, query or fragment.
Result<std::string> server_url_to_store(std::string_view typed);

// A server typed in to replace an imported file's: the bare host the
// interface offers gets scheme and default port (normalizeServerURL), and
// the result must then pass server_url_to_store, so an import never stores
// a server that an endpoint repair would refuse.
Result<std::string> override_server_to_store(std::string_view typed);

// The form two servers are compared in: lower case, trailing "/" removed.
std::string comparable_server(std::string_view server);

// True: skip verification and drop the certificate authority; false: verify
// again with the authority as it is; none: leave the TLS settings alone.
void apply_insecure_rule(kubeconfig::Cluster& cluster, std::optional<bool> insecure);

}  // namespace lumavane::cluster
