#include "support/cluster_env.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using lumavane::test_cluster::ClusterEnv;
using lumavane::test_cluster::parse_env_line;

struct LineCase {
  const char* line;
  std::optional<std::pair<std::string, std::string>> want;
};

TEST(ClusterEnvParse, ReadsTheLinesUpWrites) {
  const LineCase cases[] = {
      {"KEY=plain", std::pair{"KEY", "plain"}},
      {"KEY='/tmp/with space/file'", std::pair{"KEY", "/tmp/with space/file"}},
      {"KEY='it'\\''s'", std::pair{"KEY", "it's"}},
      {"KEY=''", std::pair{"KEY", ""}},
      {"KEY=", std::pair{"KEY", ""}},
      {"KEY='a=b'", std::pair{"KEY", "a=b"}},
      {"KEY='value'\r", std::pair{"KEY", "value"}},
      {"KEY=esc\\ aped", std::pair{"KEY", "esc aped"}},
      {"", std::nullopt},
      {"# comment=1", std::nullopt},
      {"=value", std::nullopt},
      {"no equals sign", std::nullopt},
      {"BAD KEY=x", std::nullopt},
      {"KEY='unterminated", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_env_line(c.line), c.want) << c.line;
  }
}

class ClusterEnvFile : public ::testing::Test {
 protected:
  std::string write(const std::string& content) {
    std::ofstream(path_) << content;
    return path_.string();
  }
  void TearDown() override { std::filesystem::remove(path_); }

  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / ("cluster_env_test." + std::to_string(::getpid()));
};

TEST_F(ClusterEnvFile, UnavailableClusterSkipsWithItsReason) {
  const auto env = ClusterEnv::load(write("LUMAVANE_CLUSTER_UNAVAILABLE='go is not installed'\n").c_str());
  EXPECT_FALSE(env.available());
  EXPECT_TRUE(env.error().empty());
  EXPECT_EQ(env.unavailable_reason(), "test cluster unavailable: go is not installed");
}

TEST_F(ClusterEnvFile, MissingOrEmptyFileFailsRatherThanSkips) {
  const auto missing = ClusterEnv::load((path_.string() + ".absent").c_str());
  EXPECT_FALSE(missing.available());
  EXPECT_NE(missing.error().find("cannot be read"), std::string::npos) << missing.error();

  const auto empty = ClusterEnv::load(write("").c_str());
  EXPECT_FALSE(empty.available());
  EXPECT_NE(empty.error().find("LUMAVANE_CLUSTER_SERVER"), std::string::npos) << empty.error();
}

TEST_F(ClusterEnvFile, NoEnvVariableSkips) {
  const auto env = ClusterEnv::load(nullptr);
  EXPECT_FALSE(env.available());
  EXPECT_TRUE(env.error().empty());
  EXPECT_FALSE(env.unavailable_reason().empty());
}

TEST_F(ClusterEnvFile, GettersReadTheirKeys) {
  const auto env = ClusterEnv::load(write("LUMAVANE_CLUSTER_SERVER='https://127.0.0.1:6443'\n"
                                          "LUMAVANE_CLUSTER_NODES='node-a,node-b'\n"
                                          "LUMAVANE_ECHO_PORT='4242'\n")
                                        .c_str());
  ASSERT_TRUE(env.available()) << env.error();
  EXPECT_EQ(env.server(), "https://127.0.0.1:6443");
  EXPECT_EQ(env.nodes(), (std::vector<std::string>{"node-a", "node-b"}));
  EXPECT_EQ(env.echo_port(), 4242);
  EXPECT_EQ(env.value("LUMAVANE_NOT_THERE"), "");
  EXPECT_EQ(env.exec_plugin_runs(), -1);
}

}  // namespace
