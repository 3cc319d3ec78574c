// Proves that a GoogleTest executable registered with lumavane_gtest_integration
// finds the cluster the fixture started.
#include "support/cluster_env.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using lumavane::test_cluster::ClusterEnv;

// Runs a command and returns its standard output.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

std::string readyz(const ClusterEnv& cluster) {
  return run("curl -sS --max-time 5 --cacert '" + cluster.ca_file() + "' '" + cluster.server() + "/readyz' 2>&1");
}

TEST(ClusterEnvIntegration, NamesFilesThatExist) {
  LUMAVANE_REQUIRE_CLUSTER();
  const auto& cluster = ClusterEnv::get();
  for (const auto& file : {cluster.ca_file(), cluster.kubeconfig_admin(), cluster.kubeconfig_restricted(),
                           cluster.kubeconfig_token(), cluster.kubeconfig_exec()}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  }
  EXPECT_EQ(cluster.nodes().size(), 2u);
  EXPECT_GE(cluster.exec_plugin_runs(), 0);
  EXPECT_EQ(readyz(cluster), "ok");
}

}  // namespace
