#include "options.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace lumavane::engine {
namespace {

CommandLine parse(std::vector<const char*> args, std::string* err_text = nullptr) {
  args.insert(args.begin(), "lumavane-engine");
  std::ostringstream err;
  auto got = parse_command_line(static_cast<int>(args.size()), args.data(), err);
  if (err_text) *err_text = err.str();
  return got;
}

TEST(CommandLine, AcceptsTheKubeconfigOptionInItsUsualForms) {
  struct Case {
    std::vector<const char*> args;
    const char* kubeconfig;
  };
  const Case cases[] = {
      {{}, ""},
      {{"-kubeconfig", "/k/a"}, "/k/a"},
      {{"--kubeconfig", "/k/b"}, "/k/b"},
      {{"-kubeconfig=/k/c"}, "/k/c"},
      {{"--kubeconfig=/k/d"}, "/k/d"},
      {{"--kubeconfig", "-dash-path"}, "-dash-path"},
  };
  for (const auto& c : cases) {
    std::string err;
    auto got = parse(c.args, &err);
    ASSERT_TRUE(got.options) << (c.args.empty() ? "" : c.args[0]) << ": " << err;
    EXPECT_EQ(got.options->kubeconfig, c.kubeconfig);
    EXPECT_EQ(err, "");
  }
}

TEST(CommandLine, HelpAndBadOptionsPrintUsage) {
  struct Case {
    std::vector<const char*> args;
    int exit_code;
  };
  const Case cases[] = {
      {{"-h"}, 0}, {{"-help"}, 0},        {{"--help"}, 0},    {{"--nope"}, 2},
      {{"-x"}, 2}, {{"--kubeconfig"}, 2}, {{"--kube=/k"}, 2}, {{"leftover"}, 2},
  };
  for (const auto& c : cases) {
    std::string err;
    auto got = parse(c.args, &err);
    EXPECT_FALSE(got.options) << c.args[0];
    EXPECT_EQ(got.exit_code, c.exit_code) << c.args[0];
    EXPECT_NE(err.find("Usage: lumavane-engine"), std::string::npos) << c.args[0];
    EXPECT_NE(err.find("--kubeconfig"), std::string::npos) << c.args[0];
    EXPECT_NE(err.find("Path to the kubeconfig file"), std::string::npos) << c.args[0];
    EXPECT_EQ(err.find("lumavane-engine: ") != std::string::npos, c.exit_code == 2) << c.args[0] << ": " << err;
  }
}

}  // namespace
}  // namespace lumavane::engine
