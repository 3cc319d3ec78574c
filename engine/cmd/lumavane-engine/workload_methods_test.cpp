// The workload methods' own rules on the wire, with no cluster to reach:
// which params fail before any cluster call and with which text, and how a
// context without a client is answered by each method's code and text.

#include <gtest/gtest.h>

#include "action_handlers.hpp"
#include "testing/methods_without_cluster.hpp"
#include "workload_handlers.hpp"

namespace lumavane::engine {
namespace {

using testing::json_text;

class WorkloadMethods : public testing::MethodsWithoutCluster {
 protected:
  void register_methods(ipc::Server& server, cluster::Manager& manager) override {
    registerWorkloadHandlers(server, manager);
    registerActionHandlers(server, manager);
  }
  static std::string error(const std::string& code, const std::string& message) {
    return R"({"code":)" + code + R"(,"message":)" + json_text(message) + "}";
  }
};

TEST_F(WorkloadMethods, ActionParamsAreCheckedBeforeAnyClusterCall) {
  const char* plain[] = {"deployments.restart", "deployments.delete", "replicasets.delete", "statefulsets.restart",
                         "statefulsets.delete", "daemonsets.restart", "daemonsets.delete",  "jobs.delete",
                         "cronjobs.suspend",    "cronjobs.resume",    "cronjobs.delete",    "cronjobs.trigger"};
  const char* scale[] = {"deployments.scale", "replicasets.scale", "statefulsets.scale"};
  for (const char* m : plain) {
    EXPECT_EQ(call(m, "").rfind(R"({"code":-32602,"message":"Invalid params: )", 0), 0u) << m;
    EXPECT_EQ(call(m, "[]").rfind(R"({"code":-32602,"message":"Invalid params: )", 0), 0u) << m;
    EXPECT_EQ(call(m, R"({"name":7})").rfind(R"({"code":-32602,"message":"Invalid params: )", 0), 0u) << m;
    for (const char* params : {"null", "{}", R"({"name":"web"})"}) {
      EXPECT_EQ(call(m, params), error("-32602", "namespace is required")) << m << " " << params;
    }
    for (const char* params : {R"({"namespace":"a","name":""})", R"({"namespace":"a","contextName":"x"})"}) {
      EXPECT_EQ(call(m, params), error("-32602", "name is required")) << m << " " << params;
    }
  }
  for (const char* m : scale) {
    EXPECT_EQ(call(m, R"({"namespace":"a","replicas":2})"), error("-32602", "name is required")) << m;
    for (const char* params : {R"({"namespace":"a","name":"web"})", R"({"namespace":"a","name":"web","replicas":null})",
                               R"({"namespace":"a","name":"web","replicas":-1})"}) {
      EXPECT_EQ(call(m, params), error("-32602", "replicas is required: a count of zero or more"))
          << m << " " << params;
    }
    for (const char* params :
         {R"({"namespace":"a","name":"web","replicas":1.5})", R"({"namespace":"a","name":"web","replicas":"3"})",
          R"({"namespace":"a","name":"web","replicas":2147483648})",
          R"({"namespace":"a","name":"web","replicas":-2147483649})",
          R"({"namespace":"a","name":"web","replicas":18446744073709551615})"}) {
      EXPECT_EQ(call(m, params).rfind(R"({"code":-32602,"message":"Invalid params: )", 0), 0u) << m << " " << params;
    }
  }
}

TEST_F(WorkloadMethods, AContextWithoutClientIsAnsweredByEachMethod) {
  const struct {
    const char* method;
    const char* params;
    const char* code;
    const char* prefix;
  } cases[] = {
      // Lists read what they can of any params.
      {"pods.list", "", R"("K8S_CONNECTION_FAILED")", "Failed to list pods"},
      {"pods.list", "[1]", R"("K8S_CONNECTION_FAILED")", "Failed to list pods"},
      {"deployments.list", R"({"namespace":7})", R"("K8S_CONNECTION_FAILED")", "Failed to list deployments"},
      {"replicasets.list", "{}", R"("K8S_CONNECTION_FAILED")", "Failed to list replicasets"},
      {"statefulsets.list", "{}", R"("K8S_CONNECTION_FAILED")", "Failed to list statefulsets"},
      {"daemonsets.list", "{}", R"("K8S_CONNECTION_FAILED")", "Failed to list daemonsets"},
      {"jobs.list", "{}", R"("K8S_CONNECTION_FAILED")", "Failed to list jobs"},
      {"cronjobs.list", "{}", R"("K8S_CONNECTION_FAILED")", "Failed to list cronjobs"},
      {"pods.logs", R"({"namespace":"a","podName":"p"})", R"("K8S_CONNECTION_FAILED")", "Failed to get pod logs"},
      {"pods.yaml", R"({"namespace":"a","podName":"p"})", "-32603", "Failed to get pod YAML"},
      {"jobs.yaml", R"({"namespace":"a","jobName":"p"})", "-32603", "Failed to get job YAML"},
      {"cronjobs.yaml", R"({"namespace":"a","cronJobName":"p"})", "-32603", "Failed to get cronjob YAML"},
      {"deployments.yaml", R"({"namespace":"a","deploymentName":"p"})", "-32603", "Failed to get deployment YAML"},
      {"replicasets.yaml", R"({"namespace":"a","replicaSetName":"p"})", "-32603", "Failed to get replicaset YAML"},
      {"statefulsets.yaml", R"({"namespace":"a","statefulSetName":"p"})", "-32603", "Failed to get statefulset YAML"},
      {"daemonsets.yaml", R"({"namespace":"a","daemonSetName":"p"})", "-32603", "Failed to get daemonset YAML"},
      // Without a client even the event list fails.
      {"pods.events", R"({"namespace":"a","podName":"p"})", "-32603", "Failed to get pod events"},
      {"deployments.scale", R"({"namespace":"a","name":"w","replicas":0})", "-32603", "Failed to scale deployment"},
      {"replicasets.scale", R"({"namespace":"a","name":"w","replicas":1})", "-32603", "Failed to scale replicaset"},
      {"statefulsets.scale", R"({"namespace":"a","name":"w","replicas":1})", "-32603", "Failed to scale statefulset"},
      {"deployments.restart", R"({"namespace":"a","name":"w"})", "-32603", "Failed to restart deployment"},
      {"statefulsets.restart", R"({"namespace":"a","name":"w"})", "-32603", "Failed to restart statefulset"},
      {"daemonsets.restart", R"({"namespace":"a","name":"w"})", "-32603", "Failed to restart daemonset"},
      {"deployments.delete", R"({"namespace":"a","name":"w"})", "-32603", "Failed to delete deployment"},
      {"replicasets.delete", R"({"namespace":"a","name":"w"})", "-32603", "Failed to delete replicaset"},
      {"statefulsets.delete", R"({"namespace":"a","name":"w"})", "-32603", "Failed to delete statefulset"},
      {"daemonsets.delete", R"({"namespace":"a","name":"w"})", "-32603", "Failed to delete daemonset"},
      {"jobs.delete", R"({"namespace":"a","name":"w"})", "-32603", "Failed to delete job"},
      {"cronjobs.suspend", R"({"namespace":"a","name":"w"})", "-32603", "Failed to suspend cronjob"},
      {"cronjobs.resume", R"({"namespace":"a","name":"w"})", "-32603", "Failed to resume cronjob"},
      {"cronjobs.delete", R"({"namespace":"a","name":"w"})", "-32603", "Failed to delete cronjob"},
      {"cronjobs.trigger", R"({"namespace":"a","name":"w"})", "-32603", "Failed to trigger cronjob"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.method, c.params), error(c.code, std::string(c.prefix) + ": " + no_client_))
        << c.method << " " << c.params;
  }
}

// Only the verbs a kind takes have methods.
TEST_F(WorkloadMethods, AVerbAKindDoesNotTakeHasNoMethod) {
  for (const char* m : {"daemonsets.scale", "replicasets.restart", "jobs.restart", "jobs.scale", "cronjobs.scale",
                        "deployments.suspend", "jobs.trigger"}) {
    EXPECT_EQ(call(m, R"({"name":"w","replicas":1})").rfind(R"({"code":-32601,)", 0), 0u) << m;
  }
}

TEST_F(WorkloadMethods, StrictReadsRefuseParamsThatDoNotFit) {
  for (const char* m : {"pods.logs", "pods.yaml", "pods.events", "jobs.yaml", "cronjobs.yaml", "deployments.yaml",
                        "replicasets.yaml", "statefulsets.yaml", "daemonsets.yaml"}) {
    EXPECT_EQ(call(m, "").rfind(R"({"code":-32602,"message":"Invalid params: )", 0), 0u) << m;
    EXPECT_EQ(call(m, R"({"namespace":["x"]})").rfind(R"({"code":-32602,"message":"Invalid params: )", 0), 0u) << m;
  }
}

}  // namespace
}  // namespace lumavane::engine
