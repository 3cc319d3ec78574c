// The operations modules' methods and the context they are asked about: a
// context the kubeconfig does not hold is refused with its words before any
// cluster call. The one known context's server refuses connections, so a
// method that went on to the cluster with it answers a cluster failure.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "bootstrap/contexts_module.hpp"
#include "bootstrap/diagnosis_module.hpp"
#include "bootstrap/gitops_module.hpp"
#include "bootstrap/permissions_module.hpp"
#include "bootstrap/resources_module.hpp"
#include "testing/methods_without_cluster.hpp"

namespace lumavane::engine {
namespace {

namespace bj = boost::json;

class ModuleMethodsContext : public testing::MethodsWithoutCluster {
 protected:
  std::string kubeconfig() override { return refusing_kubeconfig(); }
  void register_methods(ipc::Server& server, cluster::Manager& manager) override {
    ASSERT_TRUE(bootstrap::RegisterDiagnosisModule(server, &manager).ok());
    ASSERT_TRUE(bootstrap::RegisterResourcesModule(server, &manager).ok());
    ASSERT_TRUE(bootstrap::RegisterPermissionsModule(server, &manager).ok());
    ASSERT_TRUE(bootstrap::RegisterGitOpsModule(server, &manager).ok());
    ASSERT_TRUE(bootstrap::RegisterContextsModule(server, &manager, {}).ok());
  }

  // The reply's error object, or the reply itself when it has none.
  bj::value answer(const std::string& method, bj::object params) {
    return bj::parse(call(method, bj::serialize(params)));
  }
};

struct ContextCase {
  const char* method;
  const char* params;  // what the method takes; "@dir" is the manifests folder, "@yaml" its one manifest
};

constexpr const char* kConfigMap = "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: web\n  namespace: default\n";

// clang-format off
const std::vector<ContextCase> kMethods = {
    {"pods.diagnose", R"({"namespace":"default","podName":"web"})"},
    {"resources.get", R"({"apiVersion":"v1","kind":"ConfigMap","resource":"configmaps","name":"web","namespace":"default"})"},
    {"resources.delete", R"({"apiVersion":"v1","kind":"ConfigMap","resource":"configmaps","name":"web","namespace":"default"})"},
    {"resources.capabilities", R"({"apiVersion":"v1","kind":"ConfigMap","resource":"configmaps","name":"web","namespace":"default"})"},
    {"resources.apply", R"({"yaml":"@yaml","namespace":"default"})"},
    {"access.effective", R"({"subject":{"kind":"User","name":"alice"},"namespace":"default"})"},
    {"access.explain", R"({"subject":{"kind":"User","name":"alice"},)"
                       R"("operation":{"verb":"get","resource":"pods","namespace":"default"}})"},
    {"access.currentIdentity", R"({})"},
    {"gitops.scan", R"({"path":"@dir"})"},
    {"clusters.listNamespaces", R"({})"},
};
// clang-format on

std::string message(const bj::value& a) {
  const auto* m = a.is_object() ? a.as_object().if_contains("message") : nullptr;
  return m && m->is_string() ? std::string(m->as_string()) : bj::serialize(a);
}

bool code_is(const bj::value& a, const bj::value& want) {
  const auto* code = a.is_object() ? a.as_object().if_contains("code") : nullptr;
  return code && *code == want;
}

bool not_found(const bj::value& a) { return code_is(a, "K8S_NOT_FOUND"); }

TEST_F(ModuleMethodsContext, AnUnknownContextIsNotFoundAndAKnownOneGoesToItsCluster) {
  const auto dir = home() / "manifests";
  cluster::testing::write_text(dir / "web.yaml", kConfigMap);
  for (const auto& m : kMethods) {
    SCOPED_TRACE(m.method);
    auto params = bj::parse(m.params).as_object();
    for (auto& [key, value] : params) {
      if (value == "@dir") value = dir.string();
      if (value == "@yaml") value = kConfigMap;
    }
    for (const char* known : {"ctx", ""}) {
      auto with_known = params;
      if (*known) with_known["contextName"] = known;
      const auto a = answer(m.method, with_known);
      EXPECT_FALSE(not_found(a)) << "context '" << known << "': " << message(a);
      EXPECT_FALSE(code_is(a, -32602)) << "context '" << known << "': " << message(a);
    }
    auto with_unknown = params;
    with_unknown["contextName"] = "nope";
    const auto a = answer(m.method, with_unknown);
    EXPECT_TRUE(not_found(a)) << message(a);
    EXPECT_NE(message(a).find("context 'nope' does not exist in kubeconfig"), std::string::npos) << message(a);
  }
}

}  // namespace
}  // namespace lumavane::engine
