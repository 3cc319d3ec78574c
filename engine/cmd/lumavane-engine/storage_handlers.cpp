/*
 * Registers the list and YAML methods for persistent volumes and storage classes. Each params
 * struct names its JSON members and the checks on them, and a small adapter function unpacks the
 * struct into the plain arguments of the matching cluster::storage call. storage_methods pairs
 * each adapter with a method name and its settings, and builtin_method makes a handler of them.
 * The adapters keep no state; the manager is passed in to each call.
 */
#include <chrono>
#include <string>

#include "builtin_method.hpp"
#include "cluster/storage/storage.hpp"
#include "config_access_handlers.hpp"

namespace lumavane::engine {

namespace asio = boost::asio;
namespace st = cluster::storage;
using namespace std::chrono_literals;

namespace {

// Both kinds are cluster-scoped: a namespace in the params is ignored.
struct ListParams {
  std::string contextName;
  template <class V>
  static void members(V& v, ListParams& p) {
    v("contextName", p.contextName);
  }
  template <class C>
  static void checks(C& c, const ListParams& p) {
    c.bounded("contextName", p.contextName);
  }
};

// Adds to the context the name of the one object whose YAML is wanted.
struct YamlParams {
  std::string contextName;
  std::string name;
  template <class V>
  static void members(V& v, YamlParams& p) {
    v("contextName", p.contextName);
    v("name", p.name);
  }
  template <class C>
  static void checks(C& c, const YamlParams& p) {
    c.bounded("contextName", p.contextName);
    // The name is held to the path_segment rule, while the context name is only bounded.
    c.name("name", p.name, c.path_segment);
  }
};

// Not a coroutine itself: it has no co_await and hands back the awaitable of the cluster call. Its
// parameters may end before that awaitable runs, so their contents are moved into the call instead
// of being referred to. The three adapters below work the same way.
asio::awaitable<Result<st::ListPersistentVolumesResult>> list_persistent_volumes(cluster::Manager& manager,
                                                                                 CallContext ctx, ListParams p) {
  return st::async_ListPersistentVolumes(manager, std::move(ctx), std::move(p.contextName));
}

asio::awaitable<Result<st::PodYamlResult>> persistent_volume_yaml(cluster::Manager& manager, CallContext ctx,
                                                                  YamlParams p) {
  return st::async_GetPersistentVolumeYaml(manager, std::move(ctx), std::move(p.contextName), std::move(p.name));
}

asio::awaitable<Result<st::ListStorageClassesResult>> list_storage_classes(cluster::Manager& manager, CallContext ctx,
                                                                           ListParams p) {
  return st::async_ListStorageClasses(manager, std::move(ctx), std::move(p.contextName));
}

asio::awaitable<Result<st::PodYamlResult>> storage_class_yaml(cluster::Manager& manager, CallContext ctx,
                                                              YamlParams p) {
  return st::async_GetStorageClassYaml(manager, std::move(ctx), std::move(p.contextName), std::move(p.name));
}

}  // namespace

NamedHandlers storage_methods(cluster::Manager& manager) {
  const std::string connection_failed(ipc::codes::connection_failed);
  NamedHandlers h;
  // Both list methods decode leniently, have 10s and report connection_failed; both YAML methods
  // decode strictly, have 5s and report internal_error.
  h.emplace_back("persistentvolumes.list",
                 builtin_method(manager, {Decode::lenient, 10s, connection_failed, "Failed to list PersistentVolumes"},
                                list_persistent_volumes));
  h.emplace_back(
      "persistentvolumes.yaml",
      builtin_method(manager, {Decode::strict, 5s, ipc::codes::internal_error, "Failed to get PersistentVolume YAML"},
                     persistent_volume_yaml));
  h.emplace_back("storageclasses.list",
                 builtin_method(manager, {Decode::lenient, 10s, connection_failed, "Failed to list StorageClasses"},
                                list_storage_classes));
  h.emplace_back(
      "storageclasses.yaml",
      builtin_method(manager, {Decode::strict, 5s, ipc::codes::internal_error, "Failed to get StorageClass YAML"},
                     storage_class_yaml));
  return h;
}

}  // namespace lumavane::engine
