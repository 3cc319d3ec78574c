#include "cluster/watcher/reachability.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumavane::cluster::watcher {
namespace {

using Clock = std::chrono::system_clock;

struct Step {
  bool reached;
  const char* reason;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> told;  // status (and reason) of each change told
  std::uint64_t recoveries;
};

TEST(Reachability, TellsEachChangeOfStatusOnce) {
  const std::vector<Case> cases = {
      {"first answer", {{true, ""}}, {"connected"}, 0},
      {"answers repeat", {{true, ""}, {true, ""}}, {"connected"}, 0},
      {"failures repeat with the first reason",
       {{true, ""}, {false, "connection refused"}, {false, "timed out"}},
       {"connected", "offline: connection refused"},
       0},
      {"back again",
       {{false, "connection refused"}, {true, ""}, {false, "503"}, {true, ""}},
       {"offline: connection refused", "connected", "offline: 503", "connected"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reachability reach;
    std::vector<std::string> told;
    reach.set_listener([&](const ConnectionState& s) {
      EXPECT_EQ(s.context, "dev");
      told.push_back(s.reason.empty() ? s.status : s.status + ": " + s.reason);
    });
    auto now = Clock::now();
    for (const auto& step : c.steps) {
      now += std::chrono::seconds(1);
      if (step.reached) {
        reach.answered("dev", now, 7);
      } else {
        reach.unreachable("dev", now, step.reason);
      }
    }
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(reach.recoveries("dev"), c.recoveries);
  }
}

TEST(Reachability, OfflineKeepsTheTimeOfTheFirstFailure) {
  Reachability reach;
  const auto first = Clock::now();
  reach.unreachable("dev", first, "connection refused");
  reach.unreachable("dev", first + std::chrono::seconds(5), "timed out");
  auto state = reach.state("dev");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->since, first);
  EXPECT_EQ(state->reason, "connection refused");
  EXPECT_EQ(state->latencyMs, 0);
  EXPECT_FALSE(reach.state("other"));
}

}  // namespace
}  // namespace lumavane::cluster::watcher
