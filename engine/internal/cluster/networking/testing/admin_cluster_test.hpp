#pragma once
// The fixture of the networking tests against the local test cluster: they
// skip without one, and set up their objects as the admin.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"

namespace lumavane::networking_it {

class AdminClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<workloads_it::Kubectl>(test_cluster::ClusterEnv::get().kubeconfig_admin());
  }
  workloads_it::Kubectl& kubectl() { return *kubectl_; }
  void apply(const std::string& ns, const std::string& manifest) {
    auto r = kubectl().apply(ns, manifest);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  std::unique_ptr<workloads_it::Kubectl> kubectl_;
};

}  // namespace lumavane::networking_it
