// A folder applied with kubectl and then scanned must come out clean: the
// API server stores what it was given in its own forms (canonical
// quantities, without the empty and zero values it drops, with its defaults
// and bookkeeping added), and none of that is drift. Then one change at a
// time in the cluster, each found where it was made.

#include <string>

#include <gtest/gtest.h>

#include "gitops_scan_support.hpp"

namespace lumavane::workloads_it {
namespace {

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

std::string pod(const std::string& ns) {
  return "apiVersion: v1\nkind: Pod\nmetadata:\n  name: sized\n  namespace: " + ns +
         "\n  annotations: {}\nspec:\n  hostNetwork: false\n  nodeSelector: null\n  securityContext: {}\n"
         "  containers:\n  - name: a\n    image: nginx:1.27\n    env: []\n    resources:\n"
         "      requests: {cpu: 0.5, memory: 1024Mi}\n      limits: {cpu: 1, memory: 2048Mi}\n"
         "    ports:\n    - {name: http, containerPort: 8080}\n"
         "    readinessProbe:\n      httpGet: {path: /, port: 8080}\n"
         "    livenessProbe:\n      tcpSocket: {port: http}\n";
}

std::string deployment(const std::string& ns) {
  return "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n  namespace: " + ns +
         "\n  annotations: {}\nspec:\n  replicas: 0\n  paused: false\n  strategy:\n    type: RollingUpdate\n"
         "    rollingUpdate: {maxSurge: 1, maxUnavailable: 25%}\n  selector:\n    matchLabels: {app: web}\n"
         "  template:\n    metadata:\n      labels: {app: web}\n      annotations: {}\n    spec:\n"
         "      securityContext: {}\n      containers:\n      - name: app\n        image: nginx:1.27\n"
         "        args: []\n        env: []\n        resources:\n          limits: {cpu: 0.5, memory: 1024Mi}\n"
         "        volumeMounts:\n        - {name: scratch, mountPath: /scratch, readOnly: false}\n"
         "      volumes:\n      - name: scratch\n        emptyDir: {sizeLimit: 1024Mi}\n";
}

std::string service(const std::string& ns) {
  return "apiVersion: v1\nkind: Service\nmetadata:\n  name: web\n  namespace: " + ns +
         "\nspec:\n  selector: {app: web}\n  ports:\n  - {name: http, port: 80, targetPort: 8080}\n"
         "  - {name: named, port: 81, targetPort: http}\n";
}

std::string budget(const std::string& ns) {
  return "apiVersion: policy/v1\nkind: PodDisruptionBudget\nmetadata:\n  name: web\n  namespace: " + ns +
         "\nspec:\n  minAvailable: 1\n  selector:\n    matchLabels: {app: web}\n";
}

// Applied last (kubectl takes the files in name order), so that neither
// bears on the pod.
std::string limits(const std::string& ns) {
  return "apiVersion: v1\nkind: ResourceQuota\nmetadata:\n  name: quota\n  namespace: " + ns +
         "\nspec:\n  hard: {pods: 10, requests.memory: 2048Mi, limits.cpu: 1.5}\n---\n"
         "apiVersion: v1\nkind: LimitRange\nmetadata:\n  name: limits\n  namespace: " +
         ns +
         "\nspec:\n  limits:\n  - type: Container\n    default: {cpu: 0.5, memory: 512Mi}\n"
         "    defaultRequest: {cpu: 0.25}\n";
}

std::string config_map(const std::string& name, const std::string& ns_line) {
  return "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: " + name + "\n" + ns_line +
         "  labels: {app: web}\n  annotations: {}\ndata:\n  size: 1024Mi\n";
}

class GitOpsApplied : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  void TearDown() override {
    if (kubectl_ && !twice_.empty()) (*kubectl_)("delete configmap -n default " + twice_ + " --ignore-not-found");
  }
  Kubectl& kubectl() { return *kubectl_; }
  std::unique_ptr<Kubectl> kubectl_;
  std::string twice_;
};

TEST_F(GitOpsApplied, WhatKubectlAppliedIsCleanAndEachLaterChangeIsFound) {
  const auto suffix = run_suffix();
  TestNamespace ns(kubectl(), "gitops-applied-" + suffix);
  const auto& n = ns.name();
  twice_ = "gitops-twice-" + suffix;
  Folder folder;
  ASSERT_FALSE(folder.root().empty());
  folder.put("pod.yaml", pod(n));
  folder.put("deployment.yaml", deployment(n));
  folder.put("service.yaml", service(n));
  folder.put("budget.yaml", budget(n));
  folder.put("z-limits.yaml", limits(n));
  // One object written twice: without a namespace, and in "default".
  folder.put("twice-a.yaml", config_map(twice_, ""));
  folder.put("twice-b.yaml", config_map(twice_, "  namespace: default\n"));
  auto applied = kubectl()("apply -R -f " + shell_quote(folder.root().string()));
  ASSERT_EQ(applied.status, 0) << applied.out;

  EngineSession engine(env().kubeconfig_admin());
  const auto params = bj::serialize(bj::object{{"path", folder.root().string()}});
  auto report = engine.result("gitops.scan", params);
  ASSERT_TRUE(report.is_object());
  const std::map<std::string, std::string> clean = {
      {"budget.yaml web", "clean "},      {"deployment.yaml web", "clean "},    {"pod.yaml sized", "clean "},
      {"service.yaml web", "clean "},     {"twice-a.yaml " + twice_, "clean "}, {"twice-b.yaml " + twice_, "clean "},
      {"z-limits.yaml limits", "clean "}, {"z-limits.yaml quota", "clean "},
  };
  EXPECT_EQ(rows_of(report, folder.root()), clean);
  // Nothing the server set shows: the live side of a clean row is the desired one.
  for (const auto& row : report.at("resources").as_array()) {
    EXPECT_EQ(text(row.at("liveYaml")), text(row.at("desiredYaml"))) << row;
  }

  // One change at a time, each found at the field it touched.
  struct Change {
    const char* command;  // "NS" stands for the namespace
    std::string row;
    std::string field;
  };
  const Change changes[] = {
      {"set resources deployment/web -n NS -c app --limits=cpu=2", "deployment.yaml web",
       "spec.template.spec.containers[0].resources.limits.cpu"},
      {"patch resourcequota quota -n NS --type merge -p '{\"spec\":{\"hard\":{\"requests.memory\":\"3Gi\"}}}'",
       "z-limits.yaml quota", "spec.hard.requests.memory"},
      {"patch service web -n NS --type json -p '[{\"op\":\"replace\",\"path\":\"/spec/ports/0/targetPort\","
       "\"value\":8081}]'",
       "service.yaml web", "spec.ports[0].targetPort"},
      {"patch pdb web -n NS --type merge -p '{\"spec\":{\"minAvailable\":\"50%\"}}'", "budget.yaml web",
       "spec.minAvailable"},
  };
  auto want = clean;
  for (const auto& c : changes) {
    std::string command = c.command;
    command.replace(command.find("NS"), 2, n);
    auto done = kubectl()(command);
    ASSERT_EQ(done.status, 0) << command << ": " << done.out;
    want[c.row] = "changed field \"" + c.field + "\" differs from the live resource";
    report = engine.result("gitops.scan", params);
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(rows_of(report, folder.root()), want) << command;
  }

  // A changed row's live side holds what the manifest names, not what the server keeps for itself.
  const auto* web = row_named(report, "web");
  for (const auto& row : report.at("resources").as_array()) {
    if (text(row.at("sourceFile")).ends_with("/deployment.yaml")) web = &row.as_object();
  }
  ASSERT_NE(web, nullptr);
  const auto live = text(web->at("liveYaml"));
  EXPECT_NE(live.find("cpu: \"2\""), std::string::npos) << live;
  EXPECT_NE(live.find("memory: 1024Mi"), std::string::npos) << live;
  for (const char* server_set :
       {"uid:", "resourceVersion:", "creationTimestamp:", "generation:", "managedFields", "last-applied-configuration",
        "status:", "progressDeadlineSeconds", "terminationMessagePath"}) {
    EXPECT_EQ(live.find(server_set), std::string::npos) << server_set << " in\n" << live;
  }

  // Both rows of the object written twice share its one read.
  auto gone = kubectl()("delete configmap -n default " + twice_);
  ASSERT_EQ(gone.status, 0) << gone.out;
  want["twice-a.yaml " + twice_] = "missing resource was not found in the cluster";
  want["twice-b.yaml " + twice_] = "missing resource was not found in the cluster";
  report = engine.result("gitops.scan", params);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(rows_of(report, folder.root()), want);
}

}  // namespace
}  // namespace lumavane::workloads_it
