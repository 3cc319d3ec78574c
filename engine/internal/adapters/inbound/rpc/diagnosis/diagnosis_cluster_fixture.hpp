#pragma once
// What the pod diagnosis tests against the local test cluster share: pods on
// the fake nodes whose container states are then written into their status
// as the administrator, the way a kubelet would report them, and events
// about them.

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"

namespace lumavane::workloads_it {

inline const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

inline std::string run_suffix() {
  std::random_device rd;
  return std::to_string(::getpid()) + "-" + std::to_string(rd() % 100000);
}

inline std::string text(const bj::value& v) { return v.is_string() ? std::string(v.get_string()) : std::string(); }

// A pod of one container "app"; `init` lists init containers and `app`
// adds members to the app container, both as YAML at their indentation.
inline std::string pod_manifest(const std::string& name, const std::string& extra_spec = "",
                                const std::string& init = "", const std::string& app = "") {
  return "apiVersion: v1\nkind: Pod\nmetadata:\n  name: " + name + "\nspec:\n" + extra_spec +
         (init.empty() ? "" : "  initContainers:\n" + init) +
         "  containers:\n  - name: app\n    image: registry.example/app:1\n"
         "    resources:\n      limits: {memory: 128Mi}\n" +
         app;
}

struct EventSpec {
  std::string name;
  std::string reason;
  std::string message;
  std::string lastTimestamp = "2026-01-01T10:05:00Z";
  std::string fieldPath;  // the container it is about, as a kubelet names it
  std::string type = "Warning";
  int count = 3;
};

inline std::string event_manifest(const std::string& ns, const std::string& pod, const EventSpec& e) {
  return "apiVersion: v1\nkind: Event\nmetadata:\n  name: " + e.name + "\n  namespace: " + ns +
         "\ninvolvedObject:\n  kind: Pod\n  name: " + pod + "\n  namespace: " + ns +
         (e.fieldPath.empty() ? "" : "\n  fieldPath: \"" + e.fieldPath + "\"") + "\nreason: " + e.reason +
         "\nmessage: " + bj::serialize(bj::value(e.message)) + "\ntype: " + e.type +
         "\ncount: " + std::to_string(e.count) + "\nfirstTimestamp: \"" + e.lastTimestamp + "\"\nlastTimestamp: \"" +
         e.lastTimestamp + "\"\nsource:\n  component: kubelet\n";
}

inline std::vector<std::string> evidence_ids(const bj::value& result) {
  std::vector<std::string> ids;
  for (const auto& e : result.at("evidence").as_array()) ids.push_back(text(e.at("id")));
  return ids;
}

// The entry of `member` whose `key` is `value`; null when there is none.
inline bj::value entry_of(const bj::value& result, const char* member, const char* key, const std::string& value) {
  for (const auto& e : result.at(member).as_array())
    if (text(e.at(key)) == value) return e;
  return nullptr;
}

// The event of `reason` among a result's events; null when there is none.
inline bj::value event_of(const bj::value& result, const std::string& reason) {
  return entry_of(result, "events", "reason", reason);
}

inline bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class Diagnosis : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }

  // Creates the pod and waits until the fake node runs it.
  void run_pod(const std::string& ns, const std::string& name, const std::string& manifest) {
    auto r = kubectl().apply(ns, manifest);
    ASSERT_EQ(r.status, 0) << r.out;
    wait_running(ns, name);
  }
  void run_pod(const std::string& ns, const std::string& name) { run_pod(ns, name, pod_manifest(name)); }
  void wait_running(const std::string& ns, const std::string& name) {
    ASSERT_TRUE(eventually([&] {
      auto p = kubectl().get(ns, "pod " + name);
      return !p.is_null() && bj::serialize(p.at("status")).find(R"("phase":"Running")") != std::string::npos;
    })) << name
        << " never ran";
  }
  // Reports the containers' states as a kubelet would, with the pod still
  // Running (the fake nodes restart any Pending pod at once).
  void report(const std::string& ns, const std::string& name, const std::string& status) {
    auto r = kubectl()("patch pod -n " + shell_quote(ns) + " " + shell_quote(name) +
                       " --subresource=status --type=merge -p " + shell_quote(status));
    ASSERT_EQ(r.status, 0) << r.out;
  }
  void add_event(const std::string& ns, const std::string& pod, const EventSpec& e) {
    auto r = kubectl().apply(ns, event_manifest(ns, pod, e));
    ASSERT_EQ(r.status, 0) << r.out;
  }
  void add_event(const std::string& ns, const std::string& pod, const std::string& name, const std::string& reason,
                 const std::string& message) {
    add_event(ns, pod, EventSpec{name, reason, message});
  }

  std::unique_ptr<Kubectl> kubectl_;
};

}  // namespace lumavane::workloads_it
