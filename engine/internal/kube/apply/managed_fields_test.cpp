#include "kube/apply/managed_fields.hpp"

#include <functional>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "kube/apply/testdata.hpp"

namespace lumavane::kube::apply {
namespace {

namespace bj = boost::json;
using test_data::read_json;

bj::array entries(const char* text) { return bj::parse(text).as_array(); }

TEST(ManagedFields, FindsTheServerSideApplier) {
  struct Case {
    const char* managed_fields;
    const char* want;
  };
  const Case cases[] = {
      {"[]", ""},
      {R"([{"manager":"kubectl-client-side-apply","operation":"Update"}])", ""},
      {R"([{"manager":"kubectl","operation":"Apply","subresource":"status"}])", ""},
      {R"([{"manager":"helm","operation":"Apply"}])", "helm"},
      {R"([{"manager":"helm","operation":"Apply"},{"manager":"flux","operation":"Apply"}])", "helm"},
      {R"([{"manager":"kube-controller-manager","operation":"Update"},{"manager":"helm","operation":"Apply"},
          {"manager":"kubectl","operation":"Apply"}])",
       "kubectl"},
  };
  for (const auto& c : cases) EXPECT_EQ(server_side_applier(entries(c.managed_fields)), c.want) << c.managed_fields;
}

// A Deployment applied server-side and then scaled, as the server recorded
// it; the manifest is the one applied.
TEST(ManagedFields, FindsWhatTheManifestNoLongerWrites) {
  const auto recorded = read_json("server-side-applied.json");
  const auto& managed = recorded.at("managedFields").as_array();
  EXPECT_EQ(server_side_applier(managed), "kubectl");
  const auto* owned = applied_fields(managed, "kubectl");
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(applied_fields(managed, "helm"), nullptr);

  auto pod = [](bj::object& m) -> bj::object& {
    return m["spec"].as_object()["template"].as_object()["spec"].as_object();
  };
  auto app = [&](bj::object& m) -> bj::object& { return pod(m)["containers"].as_array()[0].as_object(); };
  struct Case {
    const char* what;
    std::function<void(bj::object&)> edit;
    const char* want;
  };
  const Case cases[] = {
      {"the manifest applied", [](bj::object&) {}, ""},
      // Replicas went to the scale subresource's manager.
      {"replicas left out", [](bj::object& m) { m["spec"].as_object().erase("replicas"); }, ""},
      {"a field added", [&](bj::object& m) { app(m)["workingDir"] = "/w"; }, ""},
      {"a label left out", [](bj::object& m) { m["metadata"].as_object()["labels"].as_object().erase("tier"); },
       "metadata.labels.tier"},
      {"an env entry left out", [&](bj::object& m) { app(m)["env"].as_array().pop_back(); },
       "spec.template.spec.containers[name=app].env[name=B]"},
      {"a container left out", [&](bj::object& m) { pod(m)["containers"].as_array().pop_back(); },
       "spec.template.spec.containers[name=side]"},
      // The server keyed the ports with their defaulted protocol.
      {"a port left out", [&](bj::object& m) { app(m)["ports"].as_array().erase(app(m)["ports"].as_array().begin()); },
       "spec.template.spec.containers[name=app].ports[containerPort=80,protocol=TCP]"},
      {"a port of another protocol",
       [&](bj::object& m) { app(m)["ports"].as_array()[1].as_object()["protocol"] = "UDP"; },
       "spec.template.spec.containers[name=app].ports[containerPort=443,protocol=TCP]"},
      {"a volume's source changed",
       [&](bj::object& m) {
         auto& volume = pod(m)["volumes"].as_array()[0].as_object();
         volume.erase("emptyDir");
         volume["configMap"] = bj::object{{"name", "c"}};
       },
       "spec.template.spec.volumes[name=scratch].emptyDir"},
      {"the strategy left out", [](bj::object& m) { m["spec"].as_object().erase("strategy"); }, "spec.strategy"},
      {"an owned map emptied", [&](bj::object& m) { m["spec"].as_object()["selector"] = bj::object(); }, ""},
      {"args changed", [&](bj::object& m) { app(m)["args"] = bj::array{"c"}; }, ""},
  };
  for (const auto& c : cases) {
    auto manifest = recorded.at("manifest").as_object();
    c.edit(manifest);
    EXPECT_EQ(first_unwritten_field(*owned, manifest), c.want) << c.what;
  }
}

TEST(ManagedFields, FindsElementsByValuePositionAndKey) {
  struct Case {
    const char* owned;
    const char* manifest;
    const char* want;
  };
  const char* finalizer = R"({"f:metadata":{"f:finalizers":{"v:\"example.com/keep\"":{}}}})";
  const char* second_arg = R"({"f:spec":{"f:args":{"i:1":{}}}})";
  const char* two_ports = R"({"f:ports":{"k:{\"containerPort\":80,\"protocol\":\"TCP\"}":{".":{}},
    "k:{\"containerPort\":80,\"protocol\":\"UDP\"}":{".":{}}}})";
  const Case cases[] = {
      {finalizer, R"({"metadata":{"finalizers":["example.com/keep"]}})", ""},
      {finalizer, R"({"metadata":{"finalizers":["example.com/other"]}})", "metadata.finalizers[example.com/keep]"},
      {finalizer, R"({"metadata":{}})", "metadata.finalizers"},
      {second_arg, R"({"spec":{"args":["a","b"]}})", ""},
      {second_arg, R"({"spec":{"args":["a"]}})", "spec.args[1]"},
      {second_arg, "{}", "spec"},
      // An element answers for one key only.
      {two_ports, R"({"ports":[{"containerPort":80},{"containerPort":80,"protocol":"UDP"}]})", ""},
      {two_ports, R"({"ports":[{"containerPort":80,"protocol":"UDP"},{"containerPort":80}]})", ""},
      {two_ports, R"({"ports":[{"containerPort":80}]})", "ports[containerPort=80,protocol=UDP]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_unwritten_field(bj::parse(c.owned).as_object(), bj::parse(c.manifest).as_object()), c.want)
        << c.owned << " " << c.manifest;
  }
}

}  // namespace
}  // namespace lumavane::kube::apply
