#include "params/checks.hpp"

#include <string>

#include <gtest/gtest.h>

#include "params/decode.hpp"

namespace lumavane::params {
namespace {

struct ObjectParams {
  std::string contextName;
  std::string ns;
  std::string name;
  template <class V>
  static void members(V& v, ObjectParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("name", p.name);
  }
  template <class C>
  static void checks(C& c, const ObjectParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("name", p.name);
  }
};

struct ListParams {
  std::string ns;
  template <class V>
  static void members(V& v, ListParams& p) {
    v("namespace", p.ns);
  }
  template <class C>
  static void checks(C& c, const ListParams& p) {
    c.list_namespace("namespace", p.ns);
  }
};

TEST(ParamsDecode, TheFirstProblemNamesItsMember) {
  const std::string huge(8388608, 'x');
  const struct {
    std::string params;
    std::string problem;  // "" when accepted
  } cases[] = {
      {R"({"namespace":"shop","name":"web"})", ""},
      {"", "Invalid params: "},
      {R"({"namespace":7})", "Invalid params: "},
      {"{}", "namespace is required"},
      {R"({"name":"web"})", "namespace is required"},
      {R"({"namespace":"shop"})", "name is required"},
      {R"({"namespace":"all","name":"web"})", ""},
      {R"({"namespace":"../x","name":"web"})", R"(namespace "../x" is not a DNS-1123 label)"},
      {R"({"namespace":"a%2Fb","name":"web"})", R"(namespace "a%2Fb" is not a DNS-1123 label)"},
      {R"({"namespace":"shop","name":"a/b"})", R"(name "a/b" is not a DNS-1123 subdomain)"},
      {R"({"namespace":"shop","name":"web","contextName":")" + huge + "\"}",
       "contextName is 8388608 bytes long, more than 4096: "},
  };
  for (const auto& c : cases) {
    auto got = decode<ObjectParams>(c.params, Decode::strict);
    if (c.problem.empty()) {
      EXPECT_TRUE(got.ok()) << c.params.substr(0, 80) << ": " << got.error().text();
      continue;
    }
    ASSERT_FALSE(got.ok()) << c.params.substr(0, 80);
    EXPECT_EQ(got.error().text().rfind(c.problem, 0), 0u) << got.error().text();
    // A refusal never carries the whole of a long value.
    EXPECT_LT(got.error().text().size(), 2048u);
  }
}

TEST(ParamsDecode, AListTakesEveryNamespaceAndRefusesAMalformedOne) {
  for (const char* ok : {"", R"({"namespace":"all"})", R"({"namespace":""})", R"({"namespace":"kube-system"})", "[]",
                         R"({"namespace":5})"}) {
    EXPECT_TRUE(decode<ListParams>(ok, Decode::lenient).ok()) << ok;
  }
  const std::string huge = R"({"namespace":")" + std::string(8388608, 'x') + "\"}";
  for (const std::string& bad : {std::string(R"({"namespace":"a/b"})"), std::string(R"({"namespace":"All"})"), huge}) {
    auto got = decode<ListParams>(bad, Decode::lenient);
    ASSERT_FALSE(got.ok()) << bad.substr(0, 40);
    EXPECT_EQ(got.error().text().rfind("namespace \"", 0), 0u) << got.error().text().substr(0, 200);
    EXPECT_LT(got.error().text().size(), 2048u);
  }
}

}  // namespace
}  // namespace lumavane::params
