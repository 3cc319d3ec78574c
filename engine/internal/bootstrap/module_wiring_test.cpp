/*
 * Runs the wiring loop over stub modules that record their names, once with a failing module in
 * the middle and once without it.
 */
#include "bootstrap/module_wiring.hpp"

#include <gtest/gtest.h>

namespace lumavane::bootstrap {
namespace {

TEST(RegisterModules, StopsAtTheFirstFailingModule) {
  std::vector<std::string> ran;
  // The inner lambda copies the name, because the parameter is gone by the time the wiring runs;
  // the record is shared by reference.
  auto ok = [&](std::string name) {
    return ModuleWiring{name, [&ran, name]() -> Status {
                          ran.push_back(name);
                          return {};
                        }};
  };
  std::vector<ModuleWiring> wirings{
      ok("contexts"),
      ok("fleet"),
      {"diagnosis",
       [&]() -> Status {
         ran.push_back("diagnosis");
         return Error("diagnosis service collector is not configured");
       }},
      ok("permissions"),
  };
  auto failure = RegisterModules(wirings);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->module, "diagnosis");
  EXPECT_EQ(failure->error.text(), "diagnosis service collector is not configured");
  EXPECT_EQ(ran, (std::vector<std::string>{"contexts", "fleet", "diagnosis"}));

  ran.clear();
  // Index 2 is the failing module, so the remaining three all run and no failure comes back.
  wirings.erase(wirings.begin() + 2);
  EXPECT_FALSE(RegisterModules(wirings));
  EXPECT_EQ(ran, (std::vector<std::string>{"contexts", "fleet", "permissions"}));
}

}  // namespace
}  // namespace lumavane::bootstrap
