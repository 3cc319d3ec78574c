#pragma once
// Any Kubernetes object by its coordinates: which resource and scope a kind
// or resource name stands for, read, create or update, delete, and which of
// get, create, update and delete the context's identity may use on it. The
// objects are untyped JSON; API errors come back unchanged so that callers
// can tell not-found, forbidden, conflict and invalid apart.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "errors/result.hpp"
#include "kube/rest/discovery.hpp"

namespace lumavane::cluster::generic {

namespace bj = boost::json;

struct GenericResourceRef {
  std::string APIVersion;  // "apps/v1", or "v1" for the core group
  std::string Kind;        // used by resolution only
  std::string Resource;    // plural; may be empty when only the kind is known
  std::string Name;
  std::string Namespace;  // "" for a cluster-scoped object
};

struct GroupVersionResource {
  std::string Group;
  std::string Version;
  std::string Resource;
  bool operator==(const GroupVersionResource&) const = default;
};

struct GenericResourceTarget {
  GroupVersionResource GVR;
  bool Namespaced = false;
  bool operator==(const GenericResourceTarget&) const = default;
};

struct GenericCapabilities {
  bool Get = false;
  bool Create = false;
  bool Update = false;
  bool Delete = false;
  // Verb to why it is not allowed or could not be decided; empty when none.
  std::map<std::string, std::string> Reasons;
};

struct ApplyOutcome {
  bj::value object;  // as the server returned it
  bool created = false;
};

// "apps/v1" -> {"apps", "v1"}; "v1" -> {"", "v1"}; "" and "/" -> {"", ""};
// more than one "/" fails with "invalid apiVersion %q: %w".
Result<std::pair<std::string, std::string>> split_generic_api_version(const std::string& apiVersion);

// What discovery knows of a resource of group/version: by its plural name
// when `resource` is given, else by its kind (then through the kind
// mapping). None when discovery does not know it. Sub-resources never match.
std::optional<GenericResourceTarget> find_in_discovery(const kube::Discovery& discovery, const std::string& group,
                                                       const std::string& version, const std::string& kind,
                                                       const std::string& resource);

// Discovery is read once per context client and kept; a resource or kind
// it does not know makes one fresh read (a definition installed since), so
// a known kind costs no request. A resource name discovery does not know is
// used as given, namespaced exactly when `ns` is not empty; an unknown kind
// without a resource name fails with "unable to resolve kind %s %s: %w".
boost::asio::awaitable<Result<GenericResourceTarget>> async_ResolveGenericResource(
    Manager& manager, CallContext ctx, std::string contextName, std::string apiVersion, std::string kind,
    std::string resource, std::string ns);

// A plain GET of ref.Resource as given (no resolution), in ref.Namespace when
// that is not empty; metadata.managedFields removed.
boost::asio::awaitable<Result<bj::value>> async_GetGenericResource(Manager& manager, CallContext ctx,
                                                                   std::string contextName, GenericResourceRef ref);

// Deletes `name` of the resolved target (in `ns` when the target is
// namespaced) with the server's default options. Only a not-found that names
// this very object counts as already deleted: a not-found for the path (a
// resource the server does not serve, a wrong scope) is returned as it is,
// so a delete that reached nothing is never reported as done.
boost::asio::awaitable<Status> async_DeleteGenericResource(Manager& manager, CallContext ctx, std::string contextName,
                                                           GenericResourceTarget target, std::string name,
                                                           std::string ns);

// Creates the object or updates the live one (by metadata.name, in
// metadata.namespace when the target is namespaced), with the field manager
// "lumavane" and, with `dryRun`, the server-side dry run "All". A manifest
// without resourceVersion takes the live one; a stale one fails with the
// server's conflict, never retried. A create that loses a race to another
// creator updates the winner.
boost::asio::awaitable<Result<ApplyOutcome>> async_ApplyGenericResource(Manager& manager, CallContext ctx,
                                                                        std::string contextName, bj::object object,
                                                                        GenericResourceTarget target, bool dryRun);

// Four self access reviews, "get", "create", "update", "delete" in order,
// for the resolved resource (or, when resolution fails, ref.Resource as
// given). A failed review leaves its verb false with the error's text as
// the reason; it never fails the operation.
boost::asio::awaitable<Result<GenericCapabilities>> async_GenericResourceCapabilities(Manager& manager, CallContext ctx,
                                                                                      std::string contextName,
                                                                                      GenericResourceRef ref);

}  // namespace lumavane::cluster::generic
