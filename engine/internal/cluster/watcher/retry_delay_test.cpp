#include "cluster/watcher/retry_delay.hpp"

#include <gtest/gtest.h>

namespace lumavane::cluster::watcher {
namespace {

using std::chrono::seconds;

TEST(RetryDelay, OpenFailuresDoubleUpTo16Seconds) {
  RetryDelay d;
  std::vector<long> waits;
  for (int i = 0; i < 7; ++i) waits.push_back(d.after_open_failure().count());
  EXPECT_EQ(waits, (std::vector<long>{1, 2, 4, 8, 16, 16, 16}));
}

TEST(RetryDelay, ClientFailureKeepsTheCurrentDelay) {
  RetryDelay d;
  EXPECT_EQ(d.after_client_failure(), seconds(1));
  EXPECT_EQ(d.after_client_failure(), seconds(1));
  d.after_open_failure();
  d.after_open_failure();
  EXPECT_EQ(d.after_client_failure(), seconds(4));
  EXPECT_EQ(d.current(), seconds(4));
}

TEST(RetryDelay, ResetStartsAgainAtOneSecond) {
  RetryDelay d;
  for (int i = 0; i < 5; ++i) d.after_open_failure();
  d.reset();
  EXPECT_EQ(d.after_open_failure(), seconds(1));
}

TEST(DurationText, WholeSeconds) {
  struct Case {
    long s;
    const char* text;
  };
  for (auto c :
       {Case{0, "0s"}, Case{1, "1s"}, Case{16, "16s"}, Case{60, "1m0s"}, Case{90, "1m30s"}, Case{3600, "1h0m0s"}}) {
    EXPECT_EQ(duration_text(seconds(c.s)), c.text) << c.s;
  }
}

}  // namespace
}  // namespace lumavane::cluster::watcher
