#pragma once
// Read-only views of persistent volumes and storage classes: every object of
// the cluster as rows sorted by name, and one object as YAML.

#include <cstddef>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/storage/storage_rows.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::storage {

using rows::PodYamlResult;

// Written as {"items": [...], "totalCount": n}, items never null.
struct ListPersistentVolumesResult {
  std::vector<PersistentVolumeSummary> items;
};
struct ListStorageClassesResult {
  std::vector<StorageClassSummary> items;
};

boost::asio::awaitable<Result<ListPersistentVolumesResult>> async_ListPersistentVolumes(Manager& manager,
                                                                                        CallContext ctx,
                                                                                        std::string contextName);
boost::asio::awaitable<Result<PodYamlResult>> async_GetPersistentVolumeYaml(Manager& manager, CallContext ctx,
                                                                            std::string contextName, std::string name);
boost::asio::awaitable<Result<ListStorageClassesResult>> async_ListStorageClasses(Manager& manager, CallContext ctx,
                                                                                  std::string contextName);
boost::asio::awaitable<Result<PodYamlResult>> async_GetStorageClassYaml(Manager& manager, CallContext ctx,
                                                                        std::string contextName, std::string name);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListPersistentVolumesResult& r);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListStorageClassesResult& r);

}  // namespace lumavane::cluster::storage
