#pragma once
// API discovery: which groups, versions and resources the server offers,
// read through the aggregated endpoints (/api and /apis answering
// APIGroupDiscoveryList) with a fall-back to one request per group version
// for servers without them. The decoders are plain functions over JSON.

#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"

namespace lumavane::kube {

class Client;

struct ApiResource {
  std::string name;  // plural ("deployments"); sub-resources as "deployments/scale"
  std::string singular_name;
  std::string kind;
  bool namespaced = false;
  std::vector<std::string> verbs;
  std::vector<std::string> short_names;
  std::vector<std::string> categories;
};

struct ApiGroupVersion {
  std::string group;  // "" for the core group
  std::string version;
  // In the server's order; each resource's sub-resources follow it.
  std::vector<ApiResource> resources;
  std::string group_version() const { return group.empty() ? version : group + "/" + version; }
};

struct ApiGroupInfo {
  std::string name;  // "" for the core group
  // Most preferred first.
  std::vector<std::string> versions;
};

struct Discovery {
  std::vector<ApiGroupInfo> groups;             // the core group first when the server has it
  std::vector<ApiGroupVersion> group_versions;  // the versions that could be read
  // Group versions that could not be read ("apps/v1"): stale in the
  // aggregated answer, or their request failed.
  std::vector<std::string> failed;
};

// "apps/v1" -> {"apps", "v1"}, "v1" -> {"", "v1"}; more than one "/" fails.
Result<std::pair<std::string, std::string>> split_api_version(std::string_view api_version);

// Adds one APIGroupDiscoveryList (the answer of /api or of /apis) to `out`.
Status add_aggregated_discovery(Discovery& out, const boost::json::value& list);
// Decodes an APIResourceList (the answer of /api/v1 or /apis/<group>/<version>).
Result<ApiGroupVersion> decode_resource_list(const boost::json::value& list);

// The resources of one group version ("v1", "apps/v1").
boost::asio::awaitable<Result<ApiGroupVersion>> async_discover_group_version(CallContext ctx, Client& client,
                                                                             std::string group_version);
// Every group and its resources. Group versions that fail are listed in
// `failed`; the call fails only when nothing at all could be read.
boost::asio::awaitable<Result<Discovery>> async_discover_all(CallContext ctx, Client& client);

}  // namespace lumavane::kube
