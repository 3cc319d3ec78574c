#include "cluster/access/service_accounts.hpp"

#include <chrono>

#include "cluster/rows/list_items.hpp"
#include "cluster/rows/list_result.hpp"
#include "cluster/summary/fields.hpp"
#include "kube/protobuf/core.pb.h"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::access {

namespace asio = boost::asio;
using kube::ResourcePath;

namespace {

ResourcePath service_accounts() { return ResourcePath::core("serviceaccounts"); }

// The "name" of each entry of the list at `key`, in order.
std::vector<std::string> entry_names(const bj::value& account, std::string_view key) {
  std::vector<std::string> names;
  if (const auto* entries = summary::array_at(account, {key})) {
    names.reserve(entries->size());
    for (const auto& e : *entries) names.push_back(summary::string_at(e, {"name"}));
  }
  return names;
}

}  // namespace

ServiceAccountSummary convertServiceAccount(const bj::value& account, kube::TimePoint now) {
  ServiceAccountSummary r;
  r.meta = rows::object_meta(account, now, rows::UnsetCreation::empty);
  r.secretNames = entry_names(account, "secrets");
  r.imagePullSecretNames = entry_names(account, "imagePullSecrets");
  if (const auto* flag = summary::field(account, {"automountServiceAccountToken"}); flag && flag->is_bool()) {
    r.automount = flag->get_bool();
  }
  return r;
}

asio::awaitable<Result<ListServiceAccountsResult>> async_ListServiceAccounts(Manager& manager, CallContext ctx,
                                                                             std::string contextName, std::string ns) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  ListServiceAccountsResult result;
  const auto now = std::chrono::system_clock::now();
  auto listed = co_await rows::async_list_built_in(
      *client->client, ctx, service_accounts().in(rows::list_namespace(std::move(ns))),
      kube::pb::ServiceAccount::default_instance(),
      [&](const bj::value& account) { result.items.push_back(convertServiceAccount(account, now)); });
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list service accounts");
  rows::sort_by_namespace_and_name(result.items);
  co_return result;
}

asio::awaitable<Result<PodYamlResult>> async_GetServiceAccountYaml(Manager& manager, CallContext ctx,
                                                                   std::string contextName, std::string ns,
                                                                   std::string name) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  auto account = co_await client->client->async_get(ctx, service_accounts().in(ns).named(name));
  if (!account) co_return Error::wrap(std::move(account).error(), "failed to get service account " + name);
  co_return PodYamlResult{rows::objectYaml(std::move(*account), "ServiceAccount", "v1")};
}

void tag_invoke(bj::value_from_tag, bj::value& out, const ListServiceAccountsResult& r) {
  out = rows::list_value(r.items);
}

}  // namespace lumavane::cluster::access
