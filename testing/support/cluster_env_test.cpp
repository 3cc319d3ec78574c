#include "support/cluster_env.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

// CI=true turns every way of not having the cluster into a failure.
TEST_F(ClusterEnvFile, UnavailableClusterSkipsWithItsReasonButFailsUnderCi) {
  const char* was = std::getenv("CI");
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  const struct {
    const char* ci;  // nullptr: unset
    bool fails;
  } cases[] = {{nullptr, false}, {"false", false}, {"1", false}, {"true", true}};
  for (const auto& c : cases) {
    if (c.ci) {
      ::setenv("CI", c.ci, 1);
    } else {
      ::unsetenv("CI");
    }
    const std::string name = c.ci ? c.ci : "unset";
    const auto env = ClusterEnv::load(write("LUMAVANE_CLUSTER_UNAVAILABLE='go is not installed'\n").c_str());
    EXPECT_FALSE(env.available()) << name;
    EXPECT_EQ(env.unavailable_reason(), "test cluster unavailable: go is not installed") << name;
    EXPECT_EQ(env.error().empty(), !c.fails) << name << ": " << env.error();
    const auto no_file = ClusterEnv::load(nullptr);
    EXPECT_FALSE(no_file.available()) << name;
    EXPECT_FALSE(no_file.unavailable_reason().empty()) << name;
    EXPECT_EQ(no_file.error().empty(), !c.fails) << name << ": " << no_file.error();
  }
  if (saved) {
    ::setenv("CI", saved->c_str(), 1);
  } else {
    ::unsetenv("CI");
  }
}

TEST_F(ClusterEnvFile, MissingOrEmptyFileFailsRatherThanSkips) {
  const auto missing = ClusterEnv::load((path_.string() + ".absent").c_str());
  EXPECT_FALSE(missing.available());
  EXPECT_NE(missing.error().find("cannot be read"), std::string::npos) << missing.error();

  const auto empty = ClusterEnv::load(write("").c_str());
  EXPECT_FALSE(empty.available());
  EXPECT_NE(empty.error().find("LUMAVANE_CLUSTER_SERVER"), std::string::npos) << empty.error();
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
