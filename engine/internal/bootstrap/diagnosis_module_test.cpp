// The diagnosis module as the start-up wires it.

#include "bootstrap/diagnosis_module.hpp"

#include <gtest/gtest.h>

#include "bootstrap/testing/module_test.hpp"
#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"

namespace lumavane::bootstrap {
namespace {

using DiagnosisModuleTest = testing::ModuleTest;

// Runs the whole chain from request line to reply with a cluster that cannot be reached, so the
// pod read fails and the error has to come back as a coded reply.
TEST_F(DiagnosisModuleTest, AnUnreadablePodAnswersTheDefaultCode) {
  put_store_file("a.kubeconfig", cluster::testing::kubeconfig_text({{"dev", "https://127.0.0.1:1"}}, "dev"));
  auto m = cluster::NewManager("", ps_.executor());
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(RegisterDiagnosisModule(ps_.server(), m->get()).ok());
  ps_.start();
  auto line = call(R"({"jsonrpc":"2.0","id":1,"method":"pods.diagnose","params":{"namespace":"a","podName":"b"}})");
  // Only the start is compared: the text after "a/b", the namespace and pod name of the request,
  // depends on how the connection failed.
  EXPECT_TRUE(line.starts_with(R"({"jsonrpc":"2.0","id":1,"error":{"code":"K8S_CONNECTION_FAILED",)"
                               R"("message":"Failed to diagnose pod: failed to get pod a/b)"))
      << line;
}

TEST_F(DiagnosisModuleTest, WithoutAManagerNothingIsRegistered) {
  ASSERT_TRUE(RegisterDiagnosisModule(ps_.server(), nullptr).ok());
  ps_.start();
  // The empty params play no part, since the method itself is unknown to the server.
  EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":1,"method":"pods.diagnose","params":{}})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method 'pods.diagnose' not found"}})");
}

}  // namespace
}  // namespace lumavane::bootstrap
