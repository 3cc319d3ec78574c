#pragma once
// Custom resource definitions and the instances of any one custom resource,
// read through the context's API client as untyped JSON.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/crds/crd_rows.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::crds {

// Every definition, sorted by name.
boost::asio::awaitable<Result<ListCRDsResult>> async_ListCRDs(Manager& manager, CallContext ctx,
                                                              std::string contextName);

// The definition as stored, managedFields and status included.
boost::asio::awaitable<Result<rows::PodYamlResult>> async_GetCRDYaml(Manager& manager, CallContext ctx,
                                                                     std::string contextName, std::string name);

// The instances of group/version/resource in `ns` ("" or "all": every
// namespace), sorted by namespace, then name.
boost::asio::awaitable<Result<ListCustomResourcesResult>> async_ListCustomResourceInstances(
    Manager& manager, CallContext ctx, std::string contextName, std::string group, std::string version,
    std::string resource, std::string ns);

}  // namespace lumavane::cluster::crds
