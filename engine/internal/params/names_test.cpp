#include "params/names.hpp"

#include <string>

#include <gtest/gtest.h>

namespace lumavane::params {
namespace {

TEST(NameRules, EachRuleTakesWhatTheServerTakes) {
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  const std::string subdomain253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  const struct {
    std::string name;
    bool subdomain, label, dns1035, segment;
  } cases[] = {
      {"web", true, true, true, true},          {"web-1", true, true, true, true},
      {"1web", true, true, false, true},        {"a.b", true, false, false, true},
      {label63, true, true, true, true},        {label64, true, false, false, true},
      {subdomain253, true, false, false, true}, {subdomain253 + "c", false, false, false, true},
      {"", false, false, false, false},         {"Web", false, false, false, true},
      {"-web", false, false, false, true},      {"web-", false, false, false, true},
      {"a..b", false, false, false, true},      {".a", false, false, false, true},
      {"a_b", false, false, false, true},       {"system:controller:job", false, false, false, true},
      {"../x", false, false, false, false},     {"a/b", false, false, false, false},
      {"a%2Fb", false, false, false, false},    {".", false, false, false, false},
      {"..", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_dns1123_subdomain(c.name), c.subdomain) << c.name;
    EXPECT_EQ(is_dns1123_label(c.name), c.label) << c.name;
    EXPECT_EQ(is_dns1035_label(c.name), c.dns1035) << c.name;
    EXPECT_EQ(is_path_segment_name(c.name), c.segment) << c.name;
  }
}

}  // namespace
}  // namespace lumavane::params
