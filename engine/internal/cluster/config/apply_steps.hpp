#pragma once
// The steps both applies share: read the object, refuse an immutable one and
// a stale or missing resourceVersion, let the caller check its entries and
// set them, then a server-side dry run and the real update, both as field
// manager "lumavane" with the resourceVersion that was read.

#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>

#include "calls/call_context.hpp"
#include "cluster/config/config_storage.hpp"
#include "cluster/manager.hpp"
#include "errors/result.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::config {

inline constexpr std::string_view kFieldManager = "lumavane";

// How the texts of one kind name it.
struct StoredKind {
  std::string_view title;     // "ConfigMap"
  std::string_view resource;  // "configmaps"
  std::string_view word;      // "configmap"
};

inline constexpr StoredKind kConfigMapKind{"ConfigMap", "configmaps", "configmap"};
inline constexpr StoredKind kSecretKind{"Secret", "secrets", "secret"};

inline kube::ResourcePath object_path(StoredKind kind, const std::string& ns, const std::string& name) {
  return kube::ResourcePath::core(std::string(kind.resource)).in(ns).named(name);
}

// "failed to get <word> <name>: <cause>".
Error get_failed(Error cause, StoredKind kind, const std::string& name);

struct ApplyTarget {
  std::string contextName;
  std::string ns;
  std::string name;
  std::string resourceVersion;  // the editor's
};

// Checks the new entries and sets them on the object as read; its error is
// the apply's own, unwrapped.
using SetEntries = std::function<Status(boost::json::object& object)>;

boost::asio::awaitable<Result<ConfigStorageUpdateResult>> async_apply_entries(Manager& manager, CallContext ctx,
                                                                              StoredKind kind, ApplyTarget target,
                                                                              SetEntries set_entries);

}  // namespace lumavane::cluster::config
