// The fleet module as the start-up wires it.

#include "bootstrap/fleet_module.hpp"

#include <gtest/gtest.h>

#include "bootstrap/testing/module_test.hpp"
#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"

namespace lumavane::bootstrap {
namespace {

using FleetModuleTest = testing::ModuleTest;

// A cluster that does not answer must not fail the whole call: the reply is a result, and the
// trouble shows up inside that context's row.
TEST_F(FleetModuleTest, AnUnreachableContextIsAnOfflineRow) {
  put_store_file("a.kubeconfig", cluster::testing::kubeconfig_text({{"dev", "https://127.0.0.1:1"}}, "dev"));
  auto m = cluster::NewManager("", ps_.executor());
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(RegisterFleetModule(ps_.server(), m->get()).ok());
  ps_.start();
  auto line = call(R"({"jsonrpc":"2.0","id":1,"method":"clusters.fleetOverview"})");
  EXPECT_TRUE(line.starts_with(R"({"jsonrpc":"2.0","id":1,"result":{"clusters":[{"contextName":"dev",)")) << line;
  // Searched for rather than compared from the start, because other fields may stand between the
  // name and the status, and the error's ending varies with the connection failure.
  EXPECT_NE(line.find(R"("status":"offline","error":"failed to list nodes)"), std::string::npos) << line;
}

// Registration succeeds without a manager, yet the method stays unknown to the server.
TEST_F(FleetModuleTest, WithoutAManagerNothingIsRegistered) {
  ASSERT_TRUE(RegisterFleetModule(ps_.server(), nullptr).ok());
  ps_.start();
  EXPECT_EQ(
      call(R"({"jsonrpc":"2.0","id":1,"method":"clusters.fleetOverview"})"),
      R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method 'clusters.fleetOverview' not found"}})");
}

}  // namespace
}  // namespace lumavane::bootstrap
