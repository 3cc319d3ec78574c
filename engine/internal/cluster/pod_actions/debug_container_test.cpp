#include <gtest/gtest.h>

#include <cctype>

#include "cluster/pod_actions/debug_container_name.hpp"
#include "cluster/pod_actions/debug_container_state.hpp"
#include "json/decode.hpp"

namespace lumavane::pod_actions {
namespace {

bool is_dns_label(const std::string& s) {
  if (s.empty() || s.size() > 63 || s.front() == '-' || s.back() == '-') return false;
  for (unsigned char c : s) {
    if (!(std::islower(c) || std::isdigit(c) || c == '-')) return false;
  }
  return true;
}

TEST(DebugContainerName, FollowsTheTemplateAndStaysAValidLabel) {
  struct Case {
    std::string target;
    std::int64_t seconds;
    std::vector<std::string> taken;
    std::string name;
  };
  const std::string thirty(30, 'a');
  const std::string long_dashes = "abcdefghijklmnopqrstuvwxyzab_cdef";
  const Case cases[] = {
      {"my_app", 1700001234, {}, "debug-my-app-1234"},
      {"", 1700001234, {}, "debug-app-1234"},
      {"web", 1700000007, {}, "debug-web-7"},
      {"Web.Front", 1700000007, {}, "debug-web-front-7"},
      {"___", 1700000007, {}, "debug-app-7"},
      // Shortened from the target's end, so the suffix survives.
      {thirty, 1700001234, {}, "debug-" + std::string(29, 'a') + "-1234"},
      // A cut that would end on "-" drops the dash.
      {long_dashes, 1700001234, {}, "debug-abcdefghijklmnopqrstuvwxyzab-1234"},
      // A name already in the pod takes the next free suffix.
      {"web", 1700009999, {"debug-web-9999"}, "debug-web-0"},
      {"web", 1700000007, {"debug-web-7", "debug-web-8"}, "debug-web-9"},
  };
  for (const auto& c : cases) {
    auto name = debug_container_name(c.target, c.seconds, c.taken);
    EXPECT_EQ(name, c.name) << c.target;
    EXPECT_LE(name.size(), kDebugNameMaxBytes) << name;
    EXPECT_TRUE(is_dns_label(name)) << name;
  }
}

TEST(DebugContainerName, LongTargetsThatShareAPrefixStayApartBySuffix) {
  const std::string a = std::string(40, 'x') + "-one";
  const std::string b = std::string(40, 'x') + "-two";
  auto first = debug_container_name(a, 1700001234, {});
  auto second = debug_container_name(b, 1700001234, {first});
  EXPECT_NE(first, second);
  EXPECT_LE(second.size(), kDebugNameMaxBytes);
}

TEST(DebugLaunchState, ReadsTheNamedContainersState) {
  struct Case {
    const char* name;
    const char* status;
    DebugLaunch state;
    std::string reason;
  };
  const Case cases[] = {
      {"not listed yet", R"({})", DebugLaunch::starting, ""},
      {"running", R"({"ephemeralContainerStatuses":[{"name":"dbg","state":{"running":{}}}]})", DebugLaunch::ready, ""},
      {"other container running",
       R"({"ephemeralContainerStatuses":[{"name":"old","state":{"running":{}}},{"name":"dbg","state":{"waiting":{"reason":"ContainerCreating"}}}]})",
       DebugLaunch::starting, ""},
      {"image cannot be pulled",
       R"({"ephemeralContainerStatuses":[{"name":"dbg","state":{"waiting":{"reason":"ImagePullBackOff","message":"Back-off pulling image \"nope\""}}}]})",
       DebugLaunch::failed, "ImagePullBackOff: Back-off pulling image \"nope\""},
      {"crash loop",
       R"({"ephemeralContainerStatuses":[{"name":"dbg","state":{"waiting":{"reason":"CrashLoopBackOff","message":"back-off 10s"}}}]})",
       DebugLaunch::failed, "CrashLoopBackOff: back-off 10s"},
      {"terminated",
       R"({"ephemeralContainerStatuses":[{"name":"dbg","state":{"terminated":{"reason":"Error","exitCode":1}}}]})",
       DebugLaunch::failed, "terminated: Error"},
      {"terminated without reason",
       R"({"ephemeralContainerStatuses":[{"name":"dbg","state":{"terminated":{"exitCode":0}}}]})", DebugLaunch::failed,
       "terminated"},
  };
  for (const auto& c : cases) {
    auto pod = json::parse(std::string(R"({"status":)") + c.status + "}");
    ASSERT_TRUE(pod.ok()) << c.name;
    auto got = debug_launch_state(*pod, "dbg");
    EXPECT_EQ(got.state, c.state) << c.name;
    EXPECT_EQ(got.reason, c.reason) << c.name;
  }
}

}  // namespace
}  // namespace lumavane::pod_actions
