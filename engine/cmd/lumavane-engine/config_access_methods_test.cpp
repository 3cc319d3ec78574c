// The configuration, storage and access methods on the wire with no cluster
// to reach: every one is registered, in its order, and answers a context
// without a client with its own code and text; strict params are checked
// before anything else.

#include <string>

#include <gtest/gtest.h>

#include "config_access_handlers.hpp"
#include "testing/methods_without_cluster.hpp"

namespace lumavane::engine {
namespace {

using testing::json_text;

class ConfigAccessMethods : public testing::MethodsWithoutCluster {
 protected:
  // The fixture's hook for filling the server; the tests below then call the methods by name
  // through it.
  void register_methods(ipc::Server& server, cluster::Manager& manager) override {
    ASSERT_TRUE(registerConfigAccessHandlers(server, manager).ok());
  }
};

// What a method answers when its context has no client. "strict" tells whether params that do not
// fit are refused; "code" is JSON text, so a named code carries its quotes and a numeric one does
// not; "prefix" is the message up to the colon.
struct MethodCase {
  const char* method;
  bool strict;
  const char* code;
  const char* prefix;
};

// Serves as the expected order and as the expected answers, so a new method needs its row at the
// same position as in the registration order. The YAML methods answer with -32603, the others with
// the connection code.
constexpr MethodCase kMethods[] = {
    {"configmaps.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list ConfigMaps"},
    {"configmaps.yaml", true, "-32603", "Failed to get ConfigMap YAML"},
    {"secrets.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list Secrets"},
    {"secrets.yaml", true, "-32603", "Failed to get Secret YAML"},
    {"persistentvolumes.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list PersistentVolumes"},
    {"persistentvolumes.yaml", true, "-32603", "Failed to get PersistentVolume YAML"},
    {"storageclasses.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list StorageClasses"},
    {"storageclasses.yaml", true, "-32603", "Failed to get StorageClass YAML"},
    {"configmaps.editData", true, R"("K8S_CONNECTION_FAILED")", "Failed to load ConfigMap editor"},
    {"configmaps.apply", true, R"("K8S_CONNECTION_FAILED")", "Failed to update ConfigMap"},
    {"secrets.reveal", true, R"("K8S_CONNECTION_FAILED")", "Failed to reveal Secret editor"},
    {"secrets.apply", true, R"("K8S_CONNECTION_FAILED")", "Failed to update Secret"},
    {"serviceaccounts.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list ServiceAccounts"},
    {"serviceaccounts.yaml", true, "-32603", "Failed to get ServiceAccount YAML"},
    {"rbac.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list RBAC resources"},
    {"rbac.yaml", true, "-32603", "Failed to get RBAC YAML"},
    {"crds.list", false, R"("K8S_CONNECTION_FAILED")", "Failed to list CustomResourceDefinitions"},
    {"crds.yaml", true, "-32603", "Failed to get CRD YAML"},
    {"crds.instances", true, R"("K8S_CONNECTION_FAILED")", "Failed to list custom resources"},
};

TEST_F(ConfigAccessMethods, EveryMethodIsRegisteredInItsOrder) {
  auto handlers = config_access_handlers(*manager_);
  ASSERT_TRUE(handlers.ok()) << handlers.error().text();
  // Stops the test on a different size, since the loop uses the handlers' index on kMethods as
  // well.
  ASSERT_EQ(handlers->size(), std::size(kMethods));
  for (std::size_t i = 0; i < handlers->size(); ++i) EXPECT_EQ((*handlers)[i].first, kMethods[i].method) << i;
}

TEST_F(ConfigAccessMethods, AContextWithoutClientIsAnsweredByEachMethodsCodeAndText) {
  for (const auto& m : kMethods) {
    // Lenient lists read what they can of any params; strict ones take these
    // (the applies need their sets of entries).
    const char* params =
        m.strict
            ? R"({"namespace":"a","name":"x","group":"g","version":"v1","resource":"r","kind":"Role","data":{},"entries":[]})"
            : "[]";
    // Compares the whole error, so an extra member would fail too. For "configmaps.list" it is the
    // code "K8S_CONNECTION_FAILED" and the message "Failed to list ConfigMaps: " followed by the
    // fixture's text for a missing client.
    EXPECT_EQ(call(m.method, params), R"({"code":)" + std::string(m.code) + R"(,"message":)" +
                                          json_text(std::string(m.prefix) + ": " + no_client_) + "}")
        << m.method;
  }
}

// No context has a client here, so a method that looked for one first would answer with its own
// code. Getting -32602 instead proves that the params were decoded before that.
TEST_F(ConfigAccessMethods, StrictParamsThatDoNotFitAreRefusedBeforeTheContext) {
  for (const auto& m : kMethods) {
    if (!m.strict) continue;
    // No text at all, JSON of the wrong kind, and an object with a member of the wrong type.
    for (const char* params : {"", "[]", R"({"contextName":7})"}) {
      // Only the start is compared, as the rest of the message depends on what was wrong with the
      // params.
      EXPECT_EQ(call(m.method, params).rfind(R"({"code":-32602,"message":"Invalid params: )", 0), 0u)
          << m.method << " " << params;
    }
  }
}

}  // namespace
}  // namespace lumavane::engine
