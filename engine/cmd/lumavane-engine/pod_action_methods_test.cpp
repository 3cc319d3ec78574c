// The pod action methods' own rules on the wire, with no cluster to reach:
// which params are refused before any cluster call, and how a context
// without a client is answered.

#include <gtest/gtest.h>

#include "action_handlers.hpp"
#include "testing/methods_without_cluster.hpp"

namespace lumavane::engine {
namespace {

class PodActionMethods : public testing::MethodsWithoutCluster {
 protected:
  void register_methods(ipc::Server& server, cluster::Manager& manager) override {
    registerActionHandlers(server, manager);
  }
};

constexpr const char* kPodMethods[] = {"pods.delete", "pods.restart", "pods.exec", "pods.launchDebugContainer"};

TEST_F(PodActionMethods, ParamsThatNameNoPodAreRefused) {
  const std::string decode_error = R"({"code":-32602,"message":"Invalid params: )";
  const std::string namespace_missing = R"({"code":-32602,"message":"namespace is required"})";
  const std::string name_missing = R"({"code":-32602,"message":"podName is required"})";
  const struct {
    const char* params;
    const std::string& answer;
    bool whole;  // the answer is the whole error object, not its start
  } cases[] = {
      {"", decode_error, false},
      {"[]", decode_error, false},
      {R"({"podName":7,"namespace":"a"})", decode_error, false},
      {R"({"podName":"web","namespace":["a"]})", decode_error, false},
      {"null", namespace_missing, true},
      {"{}", namespace_missing, true},
      {R"({"podName":"web"})", namespace_missing, true},
      {R"({"namespace":"shop"})", name_missing, true},
      {R"({"namespace":"shop","podName":""})", name_missing, true},
  };
  for (const char* m : kPodMethods) {
    for (const auto& c : cases) {
      auto got = call(m, c.params);
      if (c.whole) {
        EXPECT_EQ(got, c.answer) << m << " " << c.params;
      } else {
        EXPECT_EQ(got.rfind(c.answer, 0), 0u) << m << " " << c.params << ": " << got;
      }
    }
  }
}

TEST_F(PodActionMethods, MembersOfTheWrongTypeAreRefused) {
  const struct {
    const char* method;
    const char* params;
  } cases[] = {
      {"pods.delete", R"({"namespace":"a","podName":"p","gracePeriodSeconds":1.5})"},
      {"pods.delete", R"({"namespace":"a","podName":"p","gracePeriodSeconds":"30"})"},
      {"pods.exec", R"({"namespace":"a","podName":"p","command":"ls -l"})"},
      {"pods.exec", R"({"namespace":"a","podName":"p","command":["ls",1]})"},
      {"pods.exec", R"({"namespace":"a","podName":"p","container":false})"},
      {"pods.launchDebugContainer", R"({"namespace":"a","podName":"p","image":{}})"},
      {"pods.launchDebugContainer", R"({"namespace":"a","podName":"p","targetContainer":3})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.method, c.params).rfind(R"({"code":-32602,"message":"Invalid params: )", 0), 0u)
        << c.method << " " << c.params;
  }
}

TEST_F(PodActionMethods, ANegativeGracePeriodIsRefused) {
  for (const char* grace : {"-1", "-30"}) {
    EXPECT_EQ(call("pods.delete", std::string(R"({"namespace":"a","podName":"p","gracePeriodSeconds":)") + grace + "}"),
              R"({"code":-32602,"message":"gracePeriodSeconds must be zero or greater"})")
        << grace;
  }
  // Past the field's range: refused as it stands, not wrapped into a negative number.
  for (const char* grace : {"9223372036854775808", "18446744073709551615"}) {
    EXPECT_EQ(
        call("pods.delete", std::string(R"({"namespace":"a","podName":"p","gracePeriodSeconds":)") + grace + "}"),
        R"({"code":-32602,"message":"Invalid params: cannot decode number into field gracePeriodSeconds of type int64"})")
        << grace;
  }
}

TEST_F(PodActionMethods, AContextWithoutClientIsAnsweredByEachMethod) {
  const struct {
    const char* method;
    const char* params;
    const char* prefix;
  } cases[] = {
      {"pods.delete", R"({"namespace":"a","podName":"p"})", "Failed to delete pod"},
      {"pods.delete", R"({"namespace":"a","podName":"p","gracePeriodSeconds":0})", "Failed to delete pod"},
      {"pods.delete", R"({"namespace":"a","podName":"p","gracePeriodSeconds":null})", "Failed to delete pod"},
      {"pods.restart", R"({"namespace":"a","podName":"p"})", "Failed to restart pod"},
      {"pods.exec", R"({"namespace":"a","podName":"p","command":["ls"]})", "Command execution failed"},
      {"pods.launchDebugContainer", R"({"namespace":"a","podName":"p"})", "Failed to launch debug container"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.method, c.params),
              R"({"code":-32603,"message":")" + std::string(c.prefix) + ": " + no_client_ + "\"}")
        << c.method << " " << c.params;
  }
}

}  // namespace
}  // namespace lumavane::engine
