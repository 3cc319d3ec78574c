#pragma once
// A copy of the admin kubeconfig whose server is a relay in front of the
// cluster, so a test can hold or cut what one engine exchanges with it.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/severable_relay.hpp"
#include "testing/live_cluster.hpp"

namespace lumavane::live_it {

inline std::string kubeconfig_through(const test_cluster::SeverableRelay& relay, const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto copy = (dir / "through-relay.kubeconfig").string();
  std::filesystem::copy_file(env().kubeconfig_admin(), copy, std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(workloads_it::reach_cluster_through(copy, relay.port()));
  return copy;
}

}  // namespace lumavane::live_it
