#include "kube/util/manifest_metadata.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace lumavane::kube {
namespace {

namespace bj = boost::json;

TEST(TakeStoredVersion, KeepsAVersionTheManifestNames) {
  const bj::value stored = bj::parse(R"({"metadata":{"name":"a","resourceVersion":"42"}})");
  const struct {
    const char* manifest;
    const char* want;
  } cases[] = {
      {R"({"metadata":{"name":"a","resourceVersion":"7"}})", R"({"metadata":{"name":"a","resourceVersion":"7"}})"},
      {R"({"metadata":{"name":"a"}})", R"({"metadata":{"name":"a","resourceVersion":"42"}})"},
      {R"({"metadata":{"name":"a","resourceVersion":""}})", R"({"metadata":{"name":"a","resourceVersion":"42"}})"},
      {R"({"kind":"X"})", R"({"kind":"X","metadata":{"resourceVersion":"42"}})"},
  };
  for (const auto& tc : cases) {
    auto manifest = bj::parse(tc.manifest).as_object();
    take_stored_version(manifest, stored);
    EXPECT_EQ(bj::value(manifest), bj::parse(tc.want)) << tc.manifest << " gave " << bj::serialize(manifest);
  }
}

}  // namespace
}  // namespace lumavane::kube
