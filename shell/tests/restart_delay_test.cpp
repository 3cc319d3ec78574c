#include "supervisor/restart_delay.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumavane::supervisor {
namespace {

using namespace std::chrono_literals;

TEST(RestartDelay, CrashLoopDoublesUpToTheCap) {
  const SupervisorConfig config;
  Duration delay = config.restart_delay_initial;
  std::vector<Duration> waits;
  for (int i = 0; i < 8; ++i) {
    delay = next_restart_delay(delay, 100ms, config);
    waits.push_back(delay);
  }
  EXPECT_EQ(waits, (std::vector<Duration>{1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s}));
}

TEST(RestartDelay, UptimeDecidesBetweenResetAndDoubling) {
  const SupervisorConfig config;
  struct Case {
    Duration current, uptime, expected;
  };
  const Case cases[] = {
      {500ms, 31s, 500ms}, {16s, 30s, 500ms}, {500ms, 29s, 1s}, {30s, 29s, 30s}, {16s, 0s, 30s},
  };
  for (const auto& c : cases) EXPECT_EQ(next_restart_delay(c.current, c.uptime, config), c.expected);
}

TEST(RestartDelay, FailedSpawnDoublesAgain) {
  const SupervisorConfig config;
  EXPECT_EQ(delay_after_failed_spawn(1s, config), 2s);
  EXPECT_EQ(delay_after_failed_spawn(20s, config), 30s);
}

}  // namespace
}  // namespace lumavane::supervisor
