// The helper's stop and start of the API server: clients lose it, then find it
// again on the same address.
#include "support/cluster_env.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using lumavane::test_cluster::ClusterEnv;

std::string readyz(const ClusterEnv& cluster) {
  const std::string command =
      "curl -sS --max-time 5 --cacert '" + cluster.ca_file() + "' '" + cluster.server() + "/readyz' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(ClusterApiServer, StopsAndStartsOnTheSameAddress) {
  LUMAVANE_REQUIRE_CLUSTER();
  const auto& cluster = ClusterEnv::get();
  ASSERT_EQ(readyz(cluster), "ok");
  ASSERT_TRUE(cluster.stop_apiserver());
  EXPECT_NE(readyz(cluster).find("Failed to connect"), std::string::npos);
  ASSERT_TRUE(cluster.start_apiserver());
  EXPECT_EQ(readyz(cluster), "ok");
}

}  // namespace
