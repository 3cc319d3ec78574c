// The rows and overview figures of the built-in kinds read in the API
// server's protobuf encoding equal those read in its JSON encoding of the
// same objects: the contract samples' objects, what the controllers made of
// them, the cluster's own roles, its nodes and the events. The server encodes each object both ways; only the
// decoders stand between its bytes and the rows.

#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <google/protobuf/message_lite.h>
#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "cluster/access/rbac_rows.hpp"
#include "cluster/access/service_accounts.hpp"
#include "cluster/config/config_maps.hpp"
#include "cluster/ingresses/ingress_rows.hpp"
#include "cluster/networking/network_policies.hpp"
#include "cluster/networking/services.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/storage/storage_rows.hpp"
#include "cluster/summary/overview_summaries.hpp"
#include "cluster/summary/pod_event_item.hpp"
#include "cluster/workloads/cronjob_summary.hpp"
#include "cluster/workloads/daemonset_summary.hpp"
#include "cluster/workloads/deployment_summary.hpp"
#include "cluster/workloads/job_summary.hpp"
#include "cluster/workloads/replicaset_summary.hpp"
#include "cluster/workloads/statefulset_summary.hpp"
#include "json/encode.hpp"
#include "json/write.hpp"
#include "kube/protobuf/apps.pb.h"
#include "kube/protobuf/batch.pb.h"
#include "kube/protobuf/core.pb.h"
#include "kube/protobuf/networking.pb.h"
#include "kube/protobuf/rbac.pb.h"
#include "kube/protobuf/storage.pb.h"
#include "support/admin_client.hpp"
#include "support/cluster_env.hpp"
#include "support/contract_manifest.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::cluster::rows {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using kube::ResourcePath;
using namespace workloads;

struct Read {
  std::string resource_version;
  std::string row;
};
using Rows = std::map<std::string, Read>;  // by namespace/name

using RowFn = std::function<std::string(const bj::value& object, kube::TimePoint now)>;

template <class Convert>
RowFn row_of(Convert convert) {
  return [convert](const bj::value& object, kube::TimePoint now) {
    return json::write(json::encode(convert(object, now)));
  };
}

// The row as written, and the part the rows keep unwritten.
std::string event_row(const summary::PodEventItem& item) {
  return json::write(bj::value_from(item)) + " " + item.involvedObjectFieldPath;
}

std::string warnings_text(const summary::WarningEventsSummary& warnings) {
  std::string text = std::to_string(warnings.count);
  for (const auto& item : warnings.newest) text += "\n" + event_row(item);
  return text;
}

struct Kind {
  const char* name;
  ResourcePath path;  // namespaced kinds are read in the test's namespace
  const google::protobuf::MessageLite& message;
  RowFn row;
};

// The protobuf form holds an empty namespace where the JSON form has none.
std::string key_of(const bj::value& object) {
  const auto& meta = object.at("metadata").as_object();
  const auto* ns = meta.if_contains("namespace");
  const std::string in = ns ? std::string(ns->as_string()) : std::string();
  return (in.empty() ? in : in + "/") + std::string(meta.at("name").as_string());
}

std::string version_of(const bj::value& object) {
  return std::string(object.at("metadata").at("resourceVersion").as_string());
}

class BuiltInRowsEncodings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_cluster::ClusterEnv::get().available()) return;
    ns_ = "lv-built-in-rows-" + std::to_string(::getpid());
    ASSERT_EQ(test_cluster::ClusterEnv::get().create_namespace(ns_), "");
    ASSERT_EQ(test_cluster::ClusterEnv::get().apply(test_cluster::kContractManifest, ns_), "");
    // A warning as the scheduler writes one, whose reporter only one member names.
    ASSERT_EQ(test_cluster::ClusterEnv::get().apply(
                  "apiVersion: v1\nkind: Event\nmetadata: {name: web.unschedulable}\ntype: Warning\n"
                  "reason: FailedScheduling\nmessage: 0/2 nodes are available\n"
                  "reportingComponent: default-scheduler\nreportingInstance: default-scheduler-rows\n"
                  "involvedObject: {kind: Pod, name: web, namespace: " +
                      ns_ + "}\n",
                  ns_),
              "");
    // Its cluster-wide objects are named once: the contract test holds them too.
    ASSERT_EQ(test_cluster::ClusterEnv::get().apply(test_cluster::kContractClusterManifest, ""), "");
  }
  static void TearDownTestSuite() {
    if (ns_.empty()) return;
    asio::io_context io;
    if (auto client = make_client(io)) {
      (void)test_cluster::run_to_end(io, client->async_delete(ctx(), ResourcePath::core("namespaces").named(ns_)));
      (void)test_cluster::run_to_end(
          io, client->async_delete(ctx(), ResourcePath::core("persistentvolumes").named("contract-samples-pv")));
      (void)test_cluster::run_to_end(
          io, client->async_delete(
                  ctx(), ResourcePath::of("storage.k8s.io", "v1", "storageclasses").named("contract-samples")));
    }
  }

  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    client_ = make_client(io_);
    ASSERT_TRUE(client_);
  }

  static std::shared_ptr<kube::Client> make_client(asio::io_context& io) {
    auto client = test_cluster::admin_client(io);
    return client ? *client : nullptr;
  }

  template <class T>
  T run(asio::awaitable<T> op) {
    return test_cluster::run_to_end(io_, std::move(op));
  }
  static CallContext ctx() { return CallContext::with_timeout(60s); }

  // Rows of `kind` in both encodings at one clock reading.
  void list_both(const Kind& kind, Rows& from_protobuf, Rows& from_json) {
    const auto now = std::chrono::system_clock::now();
    auto listed = run(async_list_built_in(*client_, ctx(), kind.path, kind.message, [&](const bj::value& item) {
      from_protobuf[key_of(item)] = {version_of(item), kind.row(item, now)};
    }));
    ASSERT_TRUE(listed.ok()) << kind.name << ": " << listed.error().text();
    listed = run(async_list_items(*client_, ctx(), kind.path, [&](const bj::value& item) {
      from_json[key_of(item)] = {version_of(item), kind.row(item, now)};
    }));
    ASSERT_TRUE(listed.ok()) << kind.name << ": " << listed.error().text();
  }

  // Both lists name the same objects.
  static bool same_objects(const Rows& from_protobuf, const Rows& from_json) {
    if (from_protobuf.size() != from_json.size()) return false;
    for (const auto& [key, json_read] : from_json) {
      if (!from_protobuf.contains(key)) return false;
    }
    return true;
  }

  // How many objects both lists read at the same version.
  static int read_at_one_version(const Rows& from_protobuf, const Rows& from_json) {
    int same = 0;
    for (const auto& [key, json_read] : from_json) {
      auto found = from_protobuf.find(key);
      if (found != from_protobuf.end() && found->second.resource_version == json_read.resource_version) ++same;
    }
    return same;
  }

  // Every object read at the same version in both lists has the same row;
  // how many were compared.
  static int compare(const char* kind, const Rows& from_protobuf, const Rows& from_json) {
    int compared = 0;
    for (const auto& [key, json_read] : from_json) {
      auto found = from_protobuf.find(key);
      if (found == from_protobuf.end() || found->second.resource_version != json_read.resource_version) continue;
      ++compared;
      EXPECT_EQ(found->second.row, json_read.row) << kind << " " << key;
    }
    return compared;
  }

  static std::string ns_;
  asio::io_context io_;
  std::shared_ptr<kube::Client> client_;
};

std::string BuiltInRowsEncodings::ns_;

TEST_F(BuiltInRowsEncodings, EveryObjectOfTheContractSamplesGivesTheSameRowInBothEncodings) {
  const Kind kinds[] = {
      {"deployments", ResourcePath::of("apps", "v1", "deployments").in(ns_), kube::pb::Deployment::default_instance(),
       row_of(convertDeploymentToSummary)},
      {"replicasets", ResourcePath::of("apps", "v1", "replicasets").in(ns_), kube::pb::ReplicaSet::default_instance(),
       row_of(convertReplicaSetToSummary)},
      {"statefulsets", ResourcePath::of("apps", "v1", "statefulsets").in(ns_),
       kube::pb::StatefulSet::default_instance(), row_of(convertStatefulSetToSummary)},
      {"daemonsets", ResourcePath::of("apps", "v1", "daemonsets").in(ns_), kube::pb::DaemonSet::default_instance(),
       row_of(convertDaemonSetToSummary)},
      {"jobs", ResourcePath::of("batch", "v1", "jobs").in(ns_), kube::pb::Job::default_instance(),
       row_of(convertJobToSummary)},
      {"cronjobs", ResourcePath::of("batch", "v1", "cronjobs").in(ns_), kube::pb::CronJob::default_instance(),
       row_of(convertCronJobToSummary)},
      {"events", ResourcePath::core("events").in(ns_), kube::pb::Event::default_instance(),
       [](const bj::value& e, kube::TimePoint) { return event_row(summary::eventItemFromEvent(e)); }},
      {"services", ResourcePath::core("services").in(ns_), kube::pb::Service::default_instance(),
       row_of(networking::convertServiceToSummary)},
      {"endpoints", ResourcePath::core("endpoints").in(ns_), kube::pb::Endpoints::default_instance(),
       row_of(networking::convertEndpointsToSummary)},
      {"ingresses", ResourcePath::of("networking.k8s.io", "v1", "ingresses").in(ns_),
       kube::pb::Ingress::default_instance(), row_of(ingresses::convertIngressToSummary)},
      {"network policies", ResourcePath::of("networking.k8s.io", "v1", "networkpolicies").in(ns_),
       kube::pb::NetworkPolicy::default_instance(), row_of(networking::convertNetworkPolicyToSummary)},
      {"config maps", ResourcePath::core("configmaps").in(ns_), kube::pb::ConfigMap::default_instance(),
       row_of(config::convertConfigMap)},
      {"service accounts", ResourcePath::core("serviceaccounts").in(ns_), kube::pb::ServiceAccount::default_instance(),
       row_of(access::convertServiceAccount)},
      {"roles", ResourcePath::of("rbac.authorization.k8s.io", "v1", "roles").in(ns_),
       kube::pb::Role::default_instance(), row_of(access::convertRole)},
      // The sample has none: the cluster's own, of every namespace.
      {"role bindings", ResourcePath::of("rbac.authorization.k8s.io", "v1", "rolebindings"),
       kube::pb::RoleBinding::default_instance(), row_of(access::convertRoleBinding)},
      {"cluster roles", ResourcePath::of("rbac.authorization.k8s.io", "v1", "clusterroles"),
       kube::pb::ClusterRole::default_instance(), row_of(access::convertClusterRole)},
      {"cluster role bindings", ResourcePath::of("rbac.authorization.k8s.io", "v1", "clusterrolebindings"),
       kube::pb::ClusterRoleBinding::default_instance(), row_of(access::convertClusterRoleBinding)},
      {"persistent volumes", ResourcePath::core("persistentvolumes"), kube::pb::PersistentVolume::default_instance(),
       row_of(storage::convertPersistentVolume)},
      {"storage classes", ResourcePath::of("storage.k8s.io", "v1", "storageclasses"),
       kube::pb::StorageClass::default_instance(), row_of(storage::convertStorageClass)},
  };
  // The controllers' first status writes and events come in over a few
  // seconds; each kind is compared once the sample's objects are there and
  // one of them stood still between the two reads (a job's status changes
  // while its pods start and end). The cluster-wide kinds are shared with
  // tests running beside this one, which make and delete objects of them:
  // the two reads must also have named the same objects.
  for (const auto& kind : kinds) {
    Rows from_protobuf, from_json;
    for (int attempt = 0; attempt < 100; ++attempt) {
      from_protobuf.clear();
      from_json.clear();
      list_both(kind, from_protobuf, from_json);
      if (same_objects(from_protobuf, from_json) && read_at_one_version(from_protobuf, from_json) > 0) break;
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(from_json.empty()) << kind.name << ": the sample has none";
    EXPECT_EQ(from_protobuf.size(), from_json.size()) << kind.name;
    // Objects a controller changed between the two reads are left out.
    EXPECT_GE(compare(kind.name, from_protobuf, from_json), 1) << kind.name;
  }
}

TEST_F(BuiltInRowsEncodings, TheOverviewFiguresAreTheSameInBothEncodings) {
  auto both = [&](const ResourcePath& path, const google::protobuf::MessageLite& message) {
    kube::ListOptions all;
    auto protobuf = run(async_list_built_in_value(*client_, ctx(), path, message, all));
    EXPECT_TRUE(protobuf.ok()) << path.resource << ": " << protobuf.error().text();
    auto json_list = run(client_->async_list(ctx(), path));
    EXPECT_TRUE(json_list.ok()) << path.resource << ": " << json_list.error().text();
    return std::pair{protobuf ? *protobuf : bj::value(), json_list ? *json_list : bj::value()};
  };
  const auto ns = ns_;
  const auto nodes = both(ResourcePath::core("nodes"), kube::pb::Node::default_instance());
  ASSERT_TRUE(nodes.first.is_object() && nodes.second.is_object());
  ASSERT_FALSE(nodes.second.at("items").as_array().empty());
  // The nodes' heartbeats change them all the time: only nodes read at one
  // version are compared.
  int same_nodes = 0;
  for (const auto& pb_node : nodes.first.at("items").as_array()) {
    for (const auto& json_node : nodes.second.at("items").as_array()) {
      if (key_of(pb_node) != key_of(json_node) || version_of(pb_node) != version_of(json_node)) continue;
      ++same_nodes;
      const summary::OverviewNodeUsage usage;
      const summary::OverviewPodAggregate pods;
      const auto from_pb = summary::buildNodeSummaries(bj::array{pb_node}, usage, pods).first;
      const auto from_json = summary::buildNodeSummaries(bj::array{json_node}, usage, pods).first;
      EXPECT_EQ(json::write(json::encode(from_pb)), json::write(json::encode(from_json))) << key_of(pb_node);
    }
  }
  EXPECT_GE(same_nodes, 1);

  const auto events = both(ResourcePath::core("events").in(ns), kube::pb::Event::default_instance());
  EXPECT_EQ(warnings_text(summary::summarizeWarningEvents(&events.first)),
            warnings_text(summary::summarizeWarningEvents(&events.second)));

  const auto deployments =
      both(ResourcePath::of("apps", "v1", "deployments").in(ns), kube::pb::Deployment::default_instance());
  const auto replica_sets =
      both(ResourcePath::of("apps", "v1", "replicasets").in(ns), kube::pb::ReplicaSet::default_instance());
  const auto stateful_sets =
      both(ResourcePath::of("apps", "v1", "statefulsets").in(ns), kube::pb::StatefulSet::default_instance());
  const auto daemon_sets =
      both(ResourcePath::of("apps", "v1", "daemonsets").in(ns), kube::pb::DaemonSet::default_instance());
  const auto jobs = both(ResourcePath::of("batch", "v1", "jobs").in(ns), kube::pb::Job::default_instance());
  const auto cron_jobs =
      both(ResourcePath::of("batch", "v1", "cronjobs").in(ns), kube::pb::CronJob::default_instance());
  const summary::WorkloadLists from_pb{&deployments.first, &replica_sets.first, &stateful_sets.first,
                                       &daemon_sets.first, &jobs.first,         &cron_jobs.first};
  const summary::WorkloadLists from_json{&deployments.second, &replica_sets.second, &stateful_sets.second,
                                         &daemon_sets.second, &jobs.second,         &cron_jobs.second};
  EXPECT_EQ(json::write(bj::value_from(summary::summarizeWorkloads(from_pb))),
            json::write(bj::value_from(summary::summarizeWorkloads(from_json))));
}

}  // namespace
}  // namespace lumavane::cluster::rows
