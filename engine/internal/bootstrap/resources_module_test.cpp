// The resources module as the start-up wires it.

#include "bootstrap/resources_module.hpp"

#include <gtest/gtest.h>

#include "bootstrap/testing/module_test.hpp"
#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"

namespace lumavane::bootstrap {
namespace {

using ResourcesModuleTest = testing::ModuleTest;

// Null params are enough to prove registration: a handler that exists rejects them with -32602,
// while an unknown method would give -32601. The kubeconfig's server is therefore not needed for
// an answer.
TEST_F(ResourcesModuleTest, TheFourMethodsAreRegistered) {
  put_store_file("a.kubeconfig", cluster::testing::kubeconfig_text({{"dev", "https://127.0.0.1:1"}}, "dev"));
  auto m = cluster::NewManager("", ps_.executor());
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(RegisterResourcesModule(ps_.server(), m->get()).ok());
  ps_.start();
  for (const char* method : {"resources.get", "resources.apply", "resources.delete", "resources.capabilities"}) {
    // Only the start of the reply is compared, up to the opening of the message, so the wording
    // may differ between the four methods.
    EXPECT_TRUE(call(std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method + R"(","params":null})")
                    .starts_with(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":")"))
        << method;
  }
}

// Registration without a manager reports ok yet leaves the method unknown to the server, hence
// -32601 here.
TEST_F(ResourcesModuleTest, WithoutAManagerNothingIsRegistered) {
  ASSERT_TRUE(RegisterResourcesModule(ps_.server(), nullptr).ok());
  ps_.start();
  EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":1,"method":"resources.get","params":{}})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method 'resources.get' not found"}})");
}

}  // namespace
}  // namespace lumavane::bootstrap
