#pragma once
// Service accounts: the rows of a namespace (or of every namespace) and one
// account's YAML view.

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/rows/row_fields.hpp"
#include "errors/result.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::access {

namespace bj = boost::json;
using rows::PodYamlResult;

struct ServiceAccountSummary {
  rows::ObjectMeta meta;
  std::vector<std::string> secretNames;
  std::vector<std::string> imagePullSecretNames;
  std::optional<bool> automount;  // automountServiceAccountToken; left out when unset

  template <class V>
  static void members(V& v, ServiceAccountSummary& r) {
    v("name", r.meta.name);
    v("namespace", r.meta.ns);
    v("secretNames", r.secretNames);
    v("imagePullSecretNames", r.imagePullSecretNames);
    v("automount", r.automount, json::omit_empty);
    rows::trailing_meta_members(v, r.meta);
  }
};

// Written as {"items": [...], "totalCount": n}, items never null.
struct ListServiceAccountsResult {
  std::vector<ServiceAccountSummary> items;
};

// The row of `account` with its age measured at `now`.
ServiceAccountSummary convertServiceAccount(const bj::value& account, kube::TimePoint now);

// Rows sorted by namespace, then name; "all" and "" list every namespace.
boost::asio::awaitable<Result<ListServiceAccountsResult>> async_ListServiceAccounts(Manager& manager, CallContext ctx,
                                                                                    std::string contextName,
                                                                                    std::string ns);
boost::asio::awaitable<Result<PodYamlResult>> async_GetServiceAccountYaml(Manager& manager, CallContext ctx,
                                                                          std::string contextName, std::string ns,
                                                                          std::string name);

void tag_invoke(bj::value_from_tag, bj::value& out, const ListServiceAccountsResult& r);

}  // namespace lumavane::cluster::access
