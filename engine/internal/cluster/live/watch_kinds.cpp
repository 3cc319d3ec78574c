/*
 * Holds the table that tells a watch task where to list and watch a kind and how to turn one
 * object into its row. The task runs an entry's row function on each object it lists or is sent.
 * For a kind with a join it keeps that row as text, and later passes it to the join's row function
 * with the text the joined object gave. The lookups hand out pointers into one static const array,
 * so a watch can hold its entry without owning it.
 */
#include "cluster/live/watch_kinds.hpp"

#include <algorithm>
#include <charconv>

#include "cluster/access/rbac_rows.hpp"
#include "cluster/access/service_accounts.hpp"
#include "cluster/config/config_maps.hpp"
#include "cluster/config/secrets.hpp"
#include "cluster/crds/crd_rows.hpp"
#include "cluster/gateway/gateway_rows.hpp"
#include "cluster/ingresses/ingress_rows.hpp"
#include "cluster/networking/network_policies.hpp"
#include "cluster/networking/services.hpp"
#include "cluster/storage/storage_rows.hpp"
#include "cluster/summary/fields.hpp"
#include "cluster/workloads/cronjob_summary.hpp"
#include "cluster/workloads/daemonset_summary.hpp"
#include "cluster/workloads/deployment_summary.hpp"
#include "cluster/workloads/job_summary.hpp"
#include "cluster/workloads/replicaset_summary.hpp"
#include "cluster/workloads/statefulset_summary.hpp"
#include "json/write.hpp"

namespace lumavane::cluster::live {

namespace bj = boost::json;

namespace {

using VersionList = std::array<std::string_view, 2>;

// The row of a converter as its list writes it.
template <auto Convert>
bj::value row_of(const bj::value& object, kube::TimePoint now) {
  // The converter is a template argument, so each instantiation is a plain function that fits the
  // RowFn pointer in the table.
  return json::to_value(Convert(object, now));
}

// Gateway kinds share one converter that also needs the kind's name. A string_view cannot itself
// be a template argument, so the address of a constant is passed instead.
template <const std::string_view* Kind>
bj::value gateway_row(const bj::value& object, kube::TimePoint now) {
  return json::to_value(gateway::convertGatewayResource(*Kind, object, now));
}

// The secrets list reads the server's Table of metadata, never the values:
// its rows name the number of entries but not their keys or sizes. A
// watched secret makes the same row, and its values go no further than the
// event that brought them.
bj::value secret_row(const bj::value& secret, kube::TimePoint now) {
  config::SecretSummary s;
  s.meta = rows::object_meta(secret, now, rows::UnsetCreation::empty);
  // Annotations can repeat the values, as the last-applied one of kubectl apply does, so they are
  // dropped before the row is written.
  s.meta.annotations.clear();
  s.type = summary::string_at(secret, {"type"});
  // Only the number of entries is taken: two entries under data give 2, and without a data object
  // the count keeps its default.
  if (const auto* data = summary::object_at(secret, {"data"})) s.dataKeyCount = static_cast<std::int64_t>(data->size());
  s.immutable = summary::bool_at(secret, {"immutable"});
  // -1 says the size is not known; 0 would read as an empty secret.
  s.sizeBytes = -1;
  s.metadataOnly = true;
  return json::to_value(s);
}

// A service's row counts the addresses of its Endpoints, as services.list
// joins them.
std::string endpoint_counts(const bj::value& endpoints) {
  // Three ready addresses and one not ready give "3/4". The task also puts this text in the joined
  // row's version, so an Endpoints change that swaps one address for another leaves the version as
  // it was.
  const auto c = networking::countEndpointAddresses(endpoints);
  return std::to_string(c.ready) + "/" + std::to_string(c.total);
}

// Reads back the text of endpoint_counts, so the two formats must change together. An empty part
// has no slash and leaves the counts as they start, which is the case of a service without
// Endpoints.
bj::value service_row(bj::value own, std::string_view part, bool read) {
  networking::EndpointCounts c;
  if (const auto slash = part.find('/'); slash != std::string_view::npos) {
    // For "3/4" the slash is at 1: the first call reads "3", the second starts one past the slash
    // and reads "4".
    std::from_chars(part.data(), part.data() + slash, c.ready);
    std::from_chars(part.data() + slash + 1, part.data() + part.size(), c.total);
  }
  // The flag matters when both counts are zero: a plain service is "No Endpoints" if the Endpoints
  // were read, but stays "Active" if they could not be.
  if (auto* row = own.if_object()) networking::applyServiceEndpointStatus(*row, c.ready, c.total, read);
  return own;
}

// clusters.listNamespaces gives names only, so a namespace's row is its name.
bj::value namespace_row(const bj::value& ns, kube::TimePoint) {
  // The time is unnamed because this row has no age; the parameter is there to fit RowFn.
  return bj::object{{"name", summary::string_at(ns, {"metadata", "name"})}};
}

// The empty second slot ends the list, so a "not found" for v1 is final and the task tries no
// other version.
constexpr VersionList kV1{"v1", ""};
const WatchJoin kServiceEndpoints{"", kV1, "endpoints", endpoint_counts, service_row};

// These need static storage, since their addresses are the template arguments of gateway_row.
constexpr std::string_view kGatewayClass = "GatewayClass";
constexpr std::string_view kGateway = "Gateway";
constexpr std::string_view kHTTPRoute = "HTTPRoute";
constexpr std::string_view kGRPCRoute = "GRPCRoute";

// The task lists under v1 first and moves to v1beta1 only on "not found"; it then stays there for
// as long as it runs.
constexpr VersionList kGatewayVersions{"v1", "v1beta1"};

// The fields are positional: the flag before the row function is cluster_scoped, which makes the
// task's path leave out the namespace, and the one after it is custom. Services spell out a false
// custom only to reach the join. The size must equal the number of entries: a larger one would
// compile and leave a nameless entry with a null row function.
const std::array<WatchKind, 26> kKinds = {{
    {"deployments", "apps", kV1, "deployments", false, row_of<workloads::convertDeploymentToSummary>},
    {"replicasets", "apps", kV1, "replicasets", false, row_of<workloads::convertReplicaSetToSummary>},
    {"statefulsets", "apps", kV1, "statefulsets", false, row_of<workloads::convertStatefulSetToSummary>},
    {"daemonsets", "apps", kV1, "daemonsets", false, row_of<workloads::convertDaemonSetToSummary>},
    {"jobs", "batch", kV1, "jobs", false, row_of<workloads::convertJobToSummary>},
    {"cronjobs", "batch", kV1, "cronjobs", false, row_of<workloads::convertCronJobToSummary>},
    {"configmaps", "", kV1, "configmaps", false, row_of<config::convertConfigMap>},
    {"secrets", "", kV1, "secrets", false, secret_row},
    {"endpoints", "", kV1, "endpoints", false, row_of<networking::convertEndpointsToSummary>},
    {"services", "", kV1, "services", false, row_of<networking::convertServiceToSummary>, false, &kServiceEndpoints},
    {"ingresses", "networking.k8s.io", kV1, "ingresses", false, row_of<ingresses::convertIngressToSummary>},
    {"networkpolicies", "networking.k8s.io", kV1, "networkpolicies", false,
     row_of<networking::convertNetworkPolicyToSummary>},
    {"serviceaccounts", "", kV1, "serviceaccounts", false, row_of<access::convertServiceAccount>},
    {"persistentvolumes", "", kV1, "persistentvolumes", true, row_of<storage::convertPersistentVolume>},
    {"storageclasses", "storage.k8s.io", kV1, "storageclasses", true, row_of<storage::convertStorageClass>},
    {"roles", "rbac.authorization.k8s.io", kV1, "roles", false, row_of<access::convertRole>},
    {"rolebindings", "rbac.authorization.k8s.io", kV1, "rolebindings", false, row_of<access::convertRoleBinding>},
    {"clusterroles", "rbac.authorization.k8s.io", kV1, "clusterroles", true, row_of<access::convertClusterRole>},
    {"clusterrolebindings", "rbac.authorization.k8s.io", kV1, "clusterrolebindings", true,
     row_of<access::convertClusterRoleBinding>},
    {"customresourcedefinitions", "apiextensions.k8s.io", kV1, "customresourcedefinitions", true,
     row_of<crds::convertCRD>},
    {"gatewayclasses", gateway::kGatewayGroup, kGatewayVersions, "gatewayclasses", true, gateway_row<&kGatewayClass>},
    {"gateways", gateway::kGatewayGroup, kGatewayVersions, "gateways", false, gateway_row<&kGateway>},
    {"httproutes", gateway::kGatewayGroup, kGatewayVersions, "httproutes", false, gateway_row<&kHTTPRoute>},
    {"grpcroutes", gateway::kGatewayGroup, kGatewayVersions, "grpcroutes", false, gateway_row<&kGRPCRoute>},
    {"customresources", "", {"", ""}, "", false, row_of<crds::convertCustomResource>, true},
    {"namespaces", "", kV1, "namespaces", true, namespace_row},
}};

}  // namespace

std::span<const WatchKind> watch_kinds() { return kKinds; }

// The match is exact and case-sensitive, and the first entry wins, so names must be unique.
const WatchKind* find_watch_kind(std::string_view name) {
  auto it = std::find_if(kKinds.begin(), kKinds.end(), [name](const WatchKind& k) { return k.name == name; });
  return it == kKinds.end() ? nullptr : &*it;
}

}  // namespace lumavane::cluster::live
