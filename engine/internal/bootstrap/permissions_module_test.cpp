// The permissions module as the start-up wires it.

#include "bootstrap/permissions_module.hpp"

#include <gtest/gtest.h>

#include "bootstrap/testing/module_test.hpp"
#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"

namespace lumavane::bootstrap {
namespace {

using PermissionsModuleTest = testing::ModuleTest;

// Each method is told apart from an unregistered one by the error it gives: its own complaint
// rather than -32601.
TEST_F(PermissionsModuleTest, TheThreeMethodsAreRegistered) {
  put_store_file("a.kubeconfig", cluster::testing::kubeconfig_text({{"dev", "https://127.0.0.1:1"}}, "dev"));
  auto m = cluster::NewManager("", ps_.executor());
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(RegisterPermissionsModule(ps_.server(), m->get()).ok());
  ps_.start();
  // With null params the subject kind reads as empty, so both methods refuse the request with the
  // same -32602 text, and no cluster has to answer.
  for (const char* method : {"access.effective", "access.explain"}) {
    EXPECT_EQ(call(std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method + R"(","params":null})"),
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"unsupported subject kind \"\""}})")
        << method;
  }
  // The context's server refuses the connection.
  EXPECT_TRUE(call(R"({"jsonrpc":"2.0","id":1,"method":"access.currentIdentity","params":{"contextName":"dev"}})")
                  .starts_with(R"({"jsonrpc":"2.0","id":1,"error":{"code":"K8S_CONNECTION_FAILED","message":)"
                               R"("Failed to determine current identity: )"));
}

// A null manager is accepted with an ok status, and the server still starts and answers. The call
// then fails as -32601, which comes from the method lookup and not from a permissions handler, so
// the empty params are never judged.
TEST_F(PermissionsModuleTest, WithoutAManagerNothingIsRegistered) {
  ASSERT_TRUE(RegisterPermissionsModule(ps_.server(), nullptr).ok());
  ps_.start();
  EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":1,"method":"access.explain","params":{}})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method 'access.explain' not found"}})");
}

}  // namespace
}  // namespace lumavane::bootstrap
