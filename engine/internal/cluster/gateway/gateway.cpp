/*
 * Turns calls about Gateway API objects into Kubernetes REST requests, each tried at the versions
 * listed for the object's kind. An entry point gets a client from the Manager, finds the
 * GatewayKind, and lets kind_path build the request path for one version after the other. The walk
 * keeps the latest error in `last`, which is returned when no version gives an answer. A bare "not
 * found" is ambiguous, since the object or the whole version may be missing, so apply and delete
 * ask async_serves before they act on it. Listing goes through listGatewayResourceKind once per
 * kind and merges the rows.
 */
#include "cluster/gateway/gateway.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include <boost/json/object.hpp>

#include "cluster/rows/list_items.hpp"
#include "cluster/summary/fields.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/discovery.hpp"
#include "kube/util/manifest_metadata.hpp"
#include "kube/util/yaml_to_json.hpp"

namespace lumavane::cluster::gateway {

namespace asio = boost::asio;

namespace {

// The API server records this name as the owner of the fields an apply writes.
constexpr std::string_view kFieldManager = "lumavane";

// "v1" becomes "gateway.networking.k8s.io/v1", the form used both in a manifest's apiVersion and
// for discovery.
std::string group_version(std::string_view version) { return std::string(kGatewayGroup) + "/" + std::string(version); }

// The entry's collection at `version`: cluster-level, or in `ns` (the empty
// namespace lists every namespace).
kube::ResourcePath kind_path(const GatewayKind& kind, std::string_view version, const std::string& ns) {
  // `ns` is ignored for a cluster-scoped kind, so callers may pass whatever they have. The result
  // is a collection; callers add named() for a single object.
  auto path = kube::ResourcePath::of(std::string(kGatewayGroup), std::string(version), std::string(kind.resource));
  return kind.cluster_scoped ? path : path.in(ns);
}

std::string trimmed(std::string_view s) {
  // A fixed ASCII set, so the result does not depend on the process locale.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Empty, "all" and "Cluster Scope" name no namespace.
std::string write_namespace(const std::string& requested) {
  // The comparison comes after trimming and is case-sensitive: " all " gives the empty string,
  // while "All" stays a namespace name.
  auto ns = trimmed(requested);
  return ns == "all" || ns == "Cluster Scope" ? std::string() : ns;
}

Error unsupported_kind(const std::string& kind) {
  // Quotes and backslashes are escaped so that the kind, which is caller text, stays readable
  // inside its quotes. A manifest without a kind reads as "".
  std::string quoted = "\"";
  for (char c : kind) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return Error("unsupported Gateway API kind " + quoted + "\"");
}

// Whether the server serves the entry's resource at `version`. A not-found
// answer is only "gone" at a version that exists; discovery tells which do.
asio::awaitable<Result<bool>> async_serves(CallContext ctx, kube::Client& client, const GatewayKind& kind,
                                           std::string_view version) {
  auto gv = group_version(version);
  auto listed = co_await kube::async_discover_group_version(std::move(ctx), client, std::move(gv));
  if (!listed) {
    // Discovery itself answers not found when the whole group version is absent, which is a plain
    // "no". Other errors leave the question open and go to the caller.
    if (kube::is_not_found(listed.error())) co_return false;
    co_return std::move(listed).error();
  }
  for (const auto& r : listed->resources) {
    // A version can exist without this resource, for example when only some of the kinds are
    // installed, so the resource name has to be matched too.
    if (r.name == kind.resource) co_return true;
  }
  co_return false;
}

}  // namespace

asio::awaitable<Result<std::vector<GatewayResourceSummary>>> listGatewayResourceKind(CallContext ctx,
                                                                                     kube::Client& client,
                                                                                     std::string ns,
                                                                                     const GatewayKind& kind) {
  // Set by each failed round and dereferenced after the loop, so kind.versions must hold at least
  // one entry.
  std::optional<Error> last;
  // Taken once, so that the rows of one list are all converted against the same instant.
  const auto now = std::chrono::system_clock::now();
  for (auto version : kind.versions) {
    // Fresh for each version: rows gathered before a list failed must not mix with those of the
    // next version.
    std::vector<GatewayResourceSummary> rows;
    auto path = kind_path(kind, version, ns);
    auto listed = co_await rows::async_list_items(client, ctx, std::move(path), [&](const bj::value& obj) {
      rows.push_back(convertGatewayResource(kind.kind, obj, now));
    });
    if (listed) co_return rows;
    // Another version cannot help a user who may not read the kind.
    if (kube::is_forbidden(listed.error())) co_return std::move(listed).error();
    last = std::move(listed).error();
  }
  co_return *std::move(last);
}

asio::awaitable<Result<ListGatewayResourcesResult>> async_ListGatewayResources(Manager& manager, CallContext ctx,
                                                                               ListGatewayResourcesParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  const auto ns = rows::list_namespace(std::move(params.ns));
  ListGatewayResourcesResult result;
  for (const auto& kind : gatewayResourceKinds) {
    // GatewayClasses belong to no namespace, so only a list of all shows them.
    if (kind.cluster_scoped && !ns.empty()) continue;
    // An error other than forbidden is dropped here: the kind adds no rows and the call still
    // succeeds. On a server without the Gateway API the result is therefore an empty list with
    // `available` false, not an error.
    auto rows = co_await listGatewayResourceKind(ctx, *client->client, ns, kind);
    if (rows) {
      result.available = true;
      for (auto& row : *rows) result.items.push_back(std::move(row));
    } else if (kube::is_forbidden(rows.error())) {
      // The API is there, the user may just not read this kind.
      result.available = true;
    }
  }
  // Sorted only now, since the rows were appended kind by kind.
  sort_gateway_rows(result.items);
  result.totalCount = static_cast<std::int64_t>(result.items.size());
  co_return result;
}

asio::awaitable<Result<GatewayResourceSummary>> async_ApplyGatewayResourceYaml(Manager& manager, CallContext ctx,
                                                                               ApplyGatewayResourceParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto parsed = kube::yaml_to_json(params.yaml);
  if (!parsed) co_return Error::wrap(std::move(parsed).error(), "invalid YAML");
  // An empty document is an object without kind, refused as such below.
  if (parsed->is_null()) *parsed = bj::object();
  if (!parsed->is_object()) co_return Error::wrap(Error("the document is not a mapping"), "invalid YAML");
  auto& object = parsed->get_object();

  // string_at gives an empty string for a missing member, so the tests for kind, name and
  // apiVersion below are tests for empty.
  const auto kind_name = summary::string_at(*parsed, {"kind"});
  const auto* kind = gatewayAPIKindByName(kind_name);
  if (!kind) co_return unsupported_kind(kind_name);
  const auto name = summary::string_at(*parsed, {"metadata", "name"});
  if (name.empty()) co_return Error("metadata.name is required");

  // A manifest without a version is sent to each version tried in its own
  // version's words; one that names its version goes to that version only,
  // since another version's endpoint refuses its body.
  std::vector<std::string> versions;
  auto api_version = summary::string_at(*parsed, {"apiVersion"});
  const bool versioned = !api_version.empty();
  if (versioned) {
    // The prefix includes the slash: "gateway.networking.k8s.io/v1" leaves "v1", and
    // "networking.k8s.io/v1" is refused. With nothing after the slash the version is empty and is
    // refused next.
    const auto prefix = std::string(kGatewayGroup) + "/";
    if (api_version.rfind(prefix, 0) != 0) co_return Error("apiVersion must belong to " + std::string(kGatewayGroup));
    auto version = api_version.substr(prefix.size());
    // The version becomes a path segment of every request.
    if (version.empty() || version.find_first_of("/?#%") != std::string::npos) {
      co_return Error("invalid apiVersion " + api_version);
    }
    versions.push_back(std::move(version));
  } else {
    for (auto v : kind->versions) versions.emplace_back(v);
  }

  // The namespace of the params wins, then the manifest's own, then "default". The winner is
  // written back into the manifest because the API server refuses a body whose namespace differs
  // from the path's.
  auto ns = write_namespace(params.ns);
  auto& metadata = kube::metadata_of(object);
  if (kind->cluster_scoped) {
    // A cluster-scoped object may not carry a namespace, so one left in the manifest is removed
    // rather than sent.
    metadata.erase("namespace");
  } else {
    if (ns.empty()) ns = summary::string_at(*parsed, {"metadata", "namespace"});
    if (ns.empty()) ns = "default";
    metadata["namespace"] = ns;
  }

  kube::WriteOptions write{false, std::string(kFieldManager)};
  std::optional<Error> last;
  for (const auto& version : versions) {
    // Rewritten in each round so that the body names the same version as the path it is sent to.
    if (!versioned) object["apiVersion"] = group_version(version);
    const auto collection = kind_path(*kind, version, ns);
    // The read decides between update and create, and supplies the stored version that an update
    // needs.
    auto stored = co_await client->client->async_get(ctx, collection.named(name));
    Result<bj::value> written;
    if (stored) {
      // Must run before the body is copied, or the update would go out without the stored object's
      // version. A manifest that names its own older version still ends in a conflict.
      kube::take_stored_version(object, *stored);
      bj::value body = object;
      written = co_await client->client->async_update(ctx, collection.named(name), std::move(body), write);
    } else if (kube::is_not_found(stored.error())) {
      // Not found from a version the server does not serve: try the next.
      auto serves = co_await async_serves(ctx, *client->client, *kind, version);
      // Only a version that is surely not served moves the loop on. On a server with only v1beta1,
      // the v1 read is not found, discovery says no, and the next round writes through v1beta1.
      if (serves && !*serves) {
        last = std::move(stored).error();
        continue;
      }
      if (!serves) {
        // With discovery failing, it is unknown whether the object is missing or the version is.
        // The apply stops here instead of creating something on a guess.
        written = std::move(serves).error();
      } else {
        bj::value body = object;
        // A create goes to the collection, not to the named path; the server takes the name from
        // metadata.name.
        written = co_await client->client->async_create(ctx, collection, std::move(body), write);
      }
    } else {
      written = std::move(stored).error();
    }
    // A served version's answer is final: its failure (a conflict, a
    // refused object) is the cause, and another version would hide it.
    if (!written) {
      co_return Error::wrap(std::move(written).error(), "failed to apply " + kind_name + " " + name);
    }
    co_return convertGatewayResource(kind->kind, *written, std::chrono::system_clock::now());
  }
  // Reached only when none of the versions tried is served, so `last` holds the not-found error of
  // the final one.
  co_return Error::wrap(*std::move(last), "failed to apply " + kind_name + " " + name);
}

asio::awaitable<Result<DeleteGatewayResourceResult>> async_DeleteGatewayResource(Manager& manager, CallContext ctx,
                                                                                 DeleteGatewayResourceParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  const auto* kind = gatewayAPIKindByName(params.kind);
  if (!kind) co_return unsupported_kind(params.kind);
  auto ns = write_namespace(params.ns);
  // The same fallback as in apply, so an object applied without a namespace can be deleted without
  // one.
  if (!kind->cluster_scoped && ns.empty()) ns = "default";

  std::optional<Error> last;
  for (auto version : kind->versions) {
    kube::DeleteOptions options;
    auto deleted =
        co_await client->client->async_delete(ctx, kind_path(*kind, version, ns).named(params.name), options);
    if (deleted) co_return DeleteGatewayResourceResult{};
    if (kube::is_forbidden(deleted.error())) co_return std::move(deleted).error();
    if (kube::is_not_found(deleted.error())) {
      auto serves = co_await async_serves(ctx, *client->client, *kind, version);
      // The version is served and the object is not there, which is what the caller wanted.
      // Deleting twice therefore succeeds twice.
      if (serves && *serves) co_return DeleteGatewayResourceResult{};
      if (!serves) {
        // Unlike apply, a failed discovery does not end the walk: trying a delete at another
        // version can create nothing.
        last = std::move(serves).error();
        continue;
      }
    }
    // Also reached for a not-found from an unserved version, so that error is reported if the
    // remaining versions fail as well.
    last = std::move(deleted).error();
  }
  co_return Error::wrap(*std::move(last), "failed to delete " + params.kind + " " + params.name);
}

asio::awaitable<Result<PodYamlResult>> async_GetGatewayResourceYaml(Manager& manager, CallContext ctx,
                                                                    DeleteGatewayResourceParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  const auto* kind = gatewayAPIKindByName(params.kind);
  if (!kind) co_return unsupported_kind(params.kind);

  std::optional<Error> last;
  for (auto version : kind->versions) {
    auto obj = co_await client->client->async_get(ctx, kind_path(*kind, version, params.ns).named(params.name));
    if (obj) {
      // Taken from the answer, so an object read through v1beta1 is shown as v1beta1, and read
      // before `obj` is moved into objectYaml.
      auto api_version = summary::string_at(*obj, {"apiVersion"});
      if (api_version.empty()) api_version = group_version("v1");
      co_return PodYamlResult{rows::objectYaml(std::move(*obj), kind->kind, api_version)};
    }
    if (kube::is_forbidden(obj.error())) co_return std::move(obj).error();
    // A not-found is not checked against discovery here. A missing object costs one read per
    // version, and the error of the last version is the one reported.
    last = std::move(obj).error();
  }
  co_return Error::wrap(*std::move(last), "failed to get " + params.kind + " " + params.name);
}

}  // namespace lumavane::cluster::gateway
