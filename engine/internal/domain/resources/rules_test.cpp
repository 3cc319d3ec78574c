#include <gtest/gtest.h>

#include "domain/resources/types.hpp"
#include "domain/shared/errors.hpp"

namespace lumavane::domain::resources {
namespace {

TEST(ResourcesRules, RefChecksInOrderAfterTrimming) {
  const Ref full{"apps/v1", "Deployment", "deployments", "web", ""};
  struct Case {
    const char* name;
    Ref ref;
    const char* target;  // ValidateTarget's text, "" for none
    const char* ref_error;
  };
  auto with = [&](auto change) {
    Ref r = full;
    change(r);
    return r;
  };
  const Case cases[] = {
      {"complete", full, "", ""},
      {"no namespace is fine", with([](Ref& r) { r.Namespace = ""; }), "", ""},
      {"blank apiVersion first", with([](Ref& r) {
         r.APIVersion = " \t";
         r.Kind = "";
         r.Name = "";
       }),
       "apiVersion is required", "apiVersion is required"},
      {"blank kind", with([](Ref& r) {
         r.Kind = "\n";
         r.Resource = "";
       }),
       "kind is required", "kind is required"},
      {"blank resource", with([](Ref& r) { r.Resource = " "; }), "resource is required", "resource is required"},
      {"blank name only matters to a ref", with([](Ref& r) { r.Name = "  "; }), "", "name is required"},
  };
  for (const auto& c : cases) {
    auto target = ValidateTarget(c.ref);
    auto ref = ValidateRef(c.ref);
    EXPECT_EQ(target.ok() ? "" : target.error().text(), c.target) << c.name;
    EXPECT_EQ(ref.ok() ? "" : ref.error().text(), c.ref_error) << c.name;
    if (!ref.ok()) {
      ASSERT_NE(shared::KindOf(ref.error()), nullptr) << c.name;
      EXPECT_EQ(*shared::KindOf(ref.error()), shared::kind::invalid) << c.name;
    }
  }
}

TEST(ResourcesRules, ApplyRequestNeedsAManifest) {
  for (const char* yaml : {"", " \n\t"}) {
    auto st = ApplyRequest{yaml, "", "", "", false}.Validate();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "yaml is required");
    EXPECT_EQ(*shared::KindOf(st.error()), shared::kind::invalid);
  }
  EXPECT_TRUE((ApplyRequest{"kind: x", "", "", "", true}.Validate().ok()));
}

}  // namespace
}  // namespace lumavane::domain::resources
