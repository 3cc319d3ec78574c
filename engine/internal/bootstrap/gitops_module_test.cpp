// The GitOps module as the start-up wires it.

#include "bootstrap/gitops_module.hpp"

#include <gtest/gtest.h>

#include "bootstrap/testing/module_test.hpp"
#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"

namespace lumavane::bootstrap {
namespace {

using GitOpsModuleTest = testing::ModuleTest;

// The manager is built over a store holding one context, "dev", and the method is registered
// before the server starts. A missing path yields -32602 with the file system's own error text, so
// the request got through the handler to the manifest source; an unregistered method would yield
// -32601.
TEST_F(GitOpsModuleTest, ScanIsRegisteredOverTheManager) {
  put_store_file("a.kubeconfig", cluster::testing::kubeconfig_text({{"dev", "https://127.0.0.1:1"}}, "dev"));
  auto m = cluster::NewManager("", ps_.executor());
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(RegisterGitOpsModule(ps_.server(), m->get()).ok());
  ps_.start();
  EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":1,"method":"gitops.scan","params":{"path":"/nonexistent/manifests"}})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"unable to read manifest path )"
            R"(\"/nonexistent/manifests\": No such file or directory"}})");
}

// Passing null still returns ok, so the start-up carries on; the missing method shows only when a
// client calls it and gets -32601.
TEST_F(GitOpsModuleTest, WithoutAManagerNothingIsRegistered) {
  ASSERT_TRUE(RegisterGitOpsModule(ps_.server(), nullptr).ok());
  ps_.start();
  EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":1,"method":"gitops.scan","params":{}})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method 'gitops.scan' not found"}})");
}

}  // namespace
}  // namespace lumavane::bootstrap
