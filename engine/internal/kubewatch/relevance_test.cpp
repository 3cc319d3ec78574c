#include "kubewatch/relevance.hpp"

#include <gtest/gtest.h>

namespace lumavane::kubewatch {
namespace {

TEST(Relevance, NamedFileOnlyThatExactName) {
  std::optional<std::string> watched = "config";
  struct Case {
    const char* name;
    bool relevant;
  };
  for (auto c : {Case{"config", true}, Case{"other.yaml", false}, Case{"config.lock", false},
                 Case{".config.swp", false}, Case{"Config", false}}) {
    EXPECT_EQ(is_relevant(c.name, watched), c.relevant) << c.name;
  }
}

TEST(Relevance, DataDirectoryRules) {
  struct Case {
    const char* name;
    bool relevant;
  };
  for (auto c : {Case{"config", true}, Case{"prod.yaml", true}, Case{"prod.yml", true}, Case{"prod.yaml.bak", false},
                 Case{"prod.backup.yaml", false}, Case{"prod.bak.yml", false}, Case{"imported-prod.kubeconfig", false},
                 Case{"notes.txt", false}, Case{"config.yaml", true}, Case{"configs", false}}) {
    EXPECT_EQ(is_relevant(c.name, std::nullopt), c.relevant) << c.name;
  }
}

}  // namespace
}  // namespace lumavane::kubewatch
