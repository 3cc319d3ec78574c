/*
 * Runs resolve_path over a table of origin and path pairs: plain, parent and dotted relative
 * paths, absolute and empty paths, and empty and relative origins.
 */
#include "kube/kubeconfig/paths.hpp"

#include <filesystem>

#include <gtest/gtest.h>

namespace lumavane::kube::kubeconfig {
namespace {

TEST(KubeconfigPaths, RelativePathsResolveAgainstTheEntrysFile) {
  struct Case {
    const char* origin;
    const char* path;
    std::string want;
  };
  // A relative origin is made absolute from the working directory, so that expected value is known
  // only at run time.
  std::string cwd = std::filesystem::current_path().string();
  const Case cases[] = {
      {"/home/me/.kube/config", "ca.crt", "/home/me/.kube/ca.crt"},
      {"/home/me/.kube/config", "../certs/client.crt", "/home/me/certs/client.crt"},
      {"/home/me/.kube/config", "./bin/plugin", "/home/me/.kube/bin/plugin"},
      {"/home/me/.kube/config", "/etc/ca.crt", "/etc/ca.crt"},
      {"/home/me/.kube/config", "", ""},
      {"", "ca.crt", "ca.crt"},
      {"kube/config", "ca.crt", cwd + "/kube/ca.crt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " + " + c.path);
    EXPECT_EQ(resolve_path(c.origin, c.path), c.want);
  }
}

}  // namespace
}  // namespace lumavane::kube::kubeconfig
