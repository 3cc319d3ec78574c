#include "cluster/crds/crds.hpp"

#include <chrono>

#include "cluster/rows/list_items.hpp"
#include "kube/rest/resource_path.hpp"
#include "kube/util/yaml_view.hpp"

namespace lumavane::cluster::crds {

namespace asio = boost::asio;

namespace {

kube::ResourcePath crd_path() {
  return kube::ResourcePath::of("apiextensions.k8s.io", "v1", "customresourcedefinitions");
}

}  // namespace

asio::awaitable<Result<ListCRDsResult>> async_ListCRDs(Manager& manager, CallContext ctx, std::string contextName) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  ListCRDsResult result;
  const auto now = std::chrono::system_clock::now();
  auto listed = co_await rows::async_list_items(
      *client->client, ctx, crd_path(), [&](const bj::value& crd) { result.items.push_back(convertCRD(crd, now)); });
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list custom resource definitions");
  rows::sort_by_name(result.items);
  result.totalCount = static_cast<std::int64_t>(result.items.size());
  co_return result;
}

asio::awaitable<Result<rows::PodYamlResult>> async_GetCRDYaml(Manager& manager, CallContext ctx,
                                                              std::string contextName, std::string name) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  auto crd = co_await client->client->async_get(ctx, crd_path().named(name));
  if (!crd) co_return Error::wrap(std::move(crd).error(), "failed to get custom resource definition " + name);
  // Unlike the other YAML views, nothing is set or removed.
  co_return rows::PodYamlResult{kube::yaml_view(*crd)};
}

asio::awaitable<Result<ListCustomResourcesResult>> async_ListCustomResourceInstances(
    Manager& manager, CallContext ctx, std::string contextName, std::string group, std::string version,
    std::string resource, std::string ns) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  if (group.empty() || version.empty() || resource.empty()) {
    co_return Error("group, version, and resource are required");
  }
  // The path builder refuses a group, version, resource or namespace that
  // could change the path ("/", "%", "." and ".." segments).
  auto path = kube::ResourcePath::of(std::move(group), std::move(version), std::move(resource))
                  .in(rows::list_namespace(std::move(ns)));
  ListCustomResourcesResult result;
  const auto now = std::chrono::system_clock::now();
  auto listed = co_await rows::async_list_items(*client->client, ctx, std::move(path), [&](const bj::value& obj) {
    result.items.push_back(convertCustomResource(obj, now));
  });
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list custom resources");
  rows::sort_by_namespace_and_name(result.items);
  result.totalCount = static_cast<std::int64_t>(result.items.size());
  co_return result;
}

}  // namespace lumavane::cluster::crds
