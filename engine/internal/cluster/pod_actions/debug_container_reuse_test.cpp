#include <gtest/gtest.h>

#include "cluster/pod_actions/debug_container_reuse.hpp"
#include "json/decode.hpp"

namespace lumavane::pod_actions {
namespace {

// A pod whose debug container "dbg-web" targets "web" and "dbg-any" targets
// nothing; `states` gives each one's status state in that order.
boost::json::value pod_with(const std::string& web_state, const std::string& any_state) {
  auto pod = json::parse(R"({"spec":{"containers":[{"name":"web"},{"name":"db"}],
      "initContainers":[{"name":"init"}],
      "ephemeralContainers":[{"name":"dbg-web","targetContainerName":"web"},{"name":"dbg-any"}]},
    "status":{"ephemeralContainerStatuses":[
      {"name":"dbg-web","state":)" +
                         web_state + R"(},
      {"name":"dbg-any","state":)" +
                         any_state + R"(}]}})");
  EXPECT_TRUE(pod.ok());
  return pod.ok() ? *pod : boost::json::value();
}

TEST(DebugContainerReuse, OnlyARunningContainerOfTheSameTargetIsReused) {
  const std::string running = R"({"running":{"startedAt":"2026-01-01T00:00:00Z"}})";
  const std::string pulling = R"({"waiting":{"reason":"ContainerCreating"}})";
  const std::string ended = R"({"terminated":{"exitCode":0}})";
  struct Case {
    const char* name;
    std::string web_state, any_state, target;
    std::optional<std::string> reused;
  };
  const Case cases[] = {
      {"same target", running, running, "web", "dbg-web"},
      {"no target takes the first running one", running, running, "", "dbg-web"},
      {"no target, only the untargeted one runs", pulling, running, "", "dbg-any"},
      {"other target", running, running, "db", std::nullopt},
      {"an untargeted container is not reused for a target", pulling, running, "web", std::nullopt},
      {"still pulling", pulling, pulling, "web", std::nullopt},
      {"terminated", ended, ended, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reusable_debug_container(pod_with(c.web_state, c.any_state), c.target), c.reused) << c.name;
  }
}

TEST(DebugContainerReuse, AStatusWithoutItsSpecEntryIsNotReused) {
  auto pod = json::parse(R"({"spec":{"containers":[{"name":"web"}]},
    "status":{"ephemeralContainerStatuses":[{"name":"gone","state":{"running":{}}}]}})");
  ASSERT_TRUE(pod.ok());
  EXPECT_EQ(reusable_debug_container(*pod, ""), std::nullopt);
}

TEST(DebugContainerReuse, TakenNamesCoverEveryKindOfContainer) {
  auto pod = pod_with("{}", "{}");
  EXPECT_EQ(taken_container_names(pod), (std::vector<std::string>{"web", "db", "init", "dbg-web", "dbg-any"}));
}

}  // namespace
}  // namespace lumavane::pod_actions
