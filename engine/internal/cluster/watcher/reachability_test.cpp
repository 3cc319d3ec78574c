#include "cluster/watcher/reachability.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "errors/excerpt.hpp"

namespace lumavane::cluster::watcher {
namespace {

using Clock = std::chrono::system_clock;

// One input: a verdict of the probe ("answered", "unreachable: why"), or
// evidence ("heard", "doubt").
struct Case {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::string> told;  // status (and reason) of each change told
  std::uint64_t recoveries;
};

TEST(Reachability, OnlyTheProbesVerdictsChangeTheStatus) {
  const std::vector<Case> cases = {
      {"first answer", {"answered"}, {"connected"}, 0},
      {"answers repeat", {"answered", "answered"}, {"connected"}, 0},
      {"failures repeat with the first reason",
       {"answered", "unreachable: connection refused", "unreachable: no answer within 5 s"},
       {"connected", "offline: connection refused"},
       0},
      {"back again",
       {"unreachable: connection refused", "answered", "unreachable: server answered 503", "answered"},
       {"offline: connection refused", "connected", "offline: server answered 503", "connected"},
       2},
      // A server that answers calls while its readiness fails stays offline.
      {"evidence alone",
       {"unreachable: connection refused", "heard", "doubt", "heard"},
       {"offline: connection refused"},
       0},
      {"nothing known from evidence", {"heard", "doubt"}, {}, 0},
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
      if (step == "answered") {
        reach.answered("dev", now, 7);
      } else if (step == "heard") {
        reach.heard("dev");
      } else if (step == "doubt") {
        reach.doubt("dev", now);
      } else {
        reach.unreachable("dev", now, step.substr(std::string("unreachable: ").size()));
      }
    }
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(reach.recoveries("dev"), c.recoveries);
  }
}

// A reason quoting a long URL or answer is told as a bounded excerpt of it.
TEST(Reachability, AnOfflineReasonIsToldAsAnExcerpt) {
  Reachability reach;
  std::string told;
  reach.set_listener([&](const ConnectionState& s) { told = s.reason; });
  const std::string reason = "GET https://h/api/v1/namespaces/" + std::string(8u << 20, 'x') + ": 431";
  reach.unreachable("dev", Clock::now(), reason);
  EXPECT_EQ(told, excerpt(reason));
  EXPECT_LE(told.size(), kExcerptLimit + 64);
  EXPECT_EQ(reach.state("dev")->reason, told);
}

TEST(Reachability, OfflineSinceTheFirstDoubtNotClearedByAnAnswer) {
  Reachability reach;
  const auto t0 = Clock::now();
  using std::chrono::seconds;
  // A doubt an answer of the probe cleared says nothing of the next outage.
  reach.doubt("dev", t0);
  reach.answered("dev", t0 + seconds(1), 3);
  reach.doubt("dev", t0 + seconds(12));
  reach.doubt("dev", t0 + seconds(10));  // a request sent earlier that also got nothing
  reach.doubt("dev", t0 + seconds(14));
  reach.unreachable("dev", t0 + seconds(20), "no answer within 5 s");
  auto state = reach.state("dev");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, kOffline);
  EXPECT_EQ(state->since, t0 + seconds(10));
  EXPECT_EQ(state->reason, "no answer within 5 s");
  EXPECT_EQ(state->latencyMs, 0);
  // Without a doubt before it, offline since the verdict; later failures keep it.
  Reachability fresh;
  fresh.unreachable("dev", t0, "connection refused");
  fresh.doubt("dev", t0 + seconds(1));
  fresh.unreachable("dev", t0 + seconds(5), "no answer within 5 s");
  EXPECT_EQ(fresh.state("dev")->since, t0);
  EXPECT_EQ(fresh.state("dev")->reason, "connection refused");
  EXPECT_FALSE(fresh.state("other"));
}

TEST(Reachability, EvidenceGoesToItsListener) {
  Reachability reach;
  std::vector<std::string> heard;
  reach.set_evidence_listener(
      [&](const std::string& context, bool doubt) { heard.push_back(context + (doubt ? " doubt" : " heard")); });
  reach.heard("dev");
  reach.doubt("dev", Clock::now());
  reach.ask("prod");
  reach.heard("");
  EXPECT_EQ(heard, (std::vector<std::string>{"dev heard", "dev doubt", "prod heard"}));
}

}  // namespace
}  // namespace lumavane::cluster::watcher
