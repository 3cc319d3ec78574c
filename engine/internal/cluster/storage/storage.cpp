#include "cluster/storage/storage.hpp"

#include <chrono>

#include "cluster/rows/list_items.hpp"
#include "cluster/rows/list_result.hpp"
#include "kube/protobuf/core.pb.h"
#include "kube/protobuf/storage.pb.h"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::storage {

namespace asio = boost::asio;
using kube::ResourcePath;

namespace {

ResourcePath persistent_volumes() { return ResourcePath::core("persistentvolumes"); }
ResourcePath storage_classes() { return ResourcePath::of("storage.k8s.io", "v1", "storageclasses"); }

template <class Row, class Convert>
asio::awaitable<Result<std::vector<Row>>> async_list_rows(Manager& manager, CallContext ctx, std::string contextName,
                                                          ResourcePath path,
                                                          const google::protobuf::MessageLite& message,
                                                          const char* what, Convert convert) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  std::vector<Row> out;
  const auto now = std::chrono::system_clock::now();
  auto listed = co_await rows::async_list_built_in(*client->client, ctx, std::move(path), message,
                                                   [&](const bj::value& obj) { out.push_back(convert(obj, now)); });
  if (!listed) co_return Error::wrap(std::move(listed).error(), std::string("failed to list ") + what);
  rows::sort_by_name(out);
  co_return out;
}

// Coroutines take their arguments by value: the callers return the awaitable
// before it runs.
asio::awaitable<Result<PodYamlResult>> async_object_yaml(Manager& manager, CallContext ctx, std::string contextName,
                                                         ResourcePath path, const char* what, const char* kind,
                                                         const char* api_version) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  auto name = path.name;
  auto obj = co_await client->client->async_get(ctx, std::move(path));
  if (!obj) co_return Error::wrap(std::move(obj).error(), std::string("failed to get ") + what + " " + name);
  co_return PodYamlResult{rows::objectYaml(std::move(*obj), kind, api_version)};
}

}  // namespace

asio::awaitable<Result<ListPersistentVolumesResult>> async_ListPersistentVolumes(Manager& manager, CallContext ctx,
                                                                                 std::string contextName) {
  auto listed = co_await async_list_rows<PersistentVolumeSummary>(
      manager, std::move(ctx), std::move(contextName), persistent_volumes(),
      kube::pb::PersistentVolume::default_instance(), "persistent volumes", convertPersistentVolume);
  if (!listed) co_return std::move(listed).error();
  co_return ListPersistentVolumesResult{std::move(*listed)};
}

asio::awaitable<Result<PodYamlResult>> async_GetPersistentVolumeYaml(Manager& manager, CallContext ctx,
                                                                     std::string contextName, std::string name) {
  return async_object_yaml(manager, std::move(ctx), std::move(contextName), persistent_volumes().named(std::move(name)),
                           "persistent volume", "PersistentVolume", "v1");
}

asio::awaitable<Result<ListStorageClassesResult>> async_ListStorageClasses(Manager& manager, CallContext ctx,
                                                                           std::string contextName) {
  auto listed = co_await async_list_rows<StorageClassSummary>(
      manager, std::move(ctx), std::move(contextName), storage_classes(), kube::pb::StorageClass::default_instance(),
      "storage classes", convertStorageClass);
  if (!listed) co_return std::move(listed).error();
  co_return ListStorageClassesResult{std::move(*listed)};
}

asio::awaitable<Result<PodYamlResult>> async_GetStorageClassYaml(Manager& manager, CallContext ctx,
                                                                 std::string contextName, std::string name) {
  return async_object_yaml(manager, std::move(ctx), std::move(contextName), storage_classes().named(std::move(name)),
                           "storage class", "StorageClass", "storage.k8s.io/v1");
}

void tag_invoke(bj::value_from_tag, bj::value& out, const ListPersistentVolumesResult& r) {
  out = rows::list_value(r.items);
}
void tag_invoke(bj::value_from_tag, bj::value& out, const ListStorageClassesResult& r) {
  out = rows::list_value(r.items);
}

}  // namespace lumavane::cluster::storage
