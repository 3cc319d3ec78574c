// The supervisor against the real engine: the start-up handshake, a request,
// an engine error passed on as its sorted text, and the engine's own end once
// its input closes.

#include "supervisor_harness.hpp"

#include "supervisor/json_text.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include <unistd.h>

#include <filesystem>

namespace lumavane::testing {
namespace {

namespace fs = std::filesystem;

TEST(RealEngine, HandshakeRequestsAndEndOfInput) {
  // The engine keeps its data under the home directory: give it a scratch one.
  const fs::path home = fs::temp_directory_path() / ("lumavane-real-engine-" + std::to_string(::getpid()));
  fs::create_directories(home);
  SupervisorHarness harness;
  harness.set_env("HOME", home.string());
  take_log_lines();
  ASSERT_TRUE(harness.start(fast_config(), REAL_ENGINE_PATH));

  const auto log = take_log_lines();
  const auto handshake_line = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.starts_with("info Engine handshake succeeded: ");
  });
  ASSERT_NE(handshake_line, log.end());
  EXPECT_EQ(handshake_line->find("streamToken"), std::string::npos) << *handshake_line;

  auto hello = harness.call(
      "handshake", json::parse(R"({"clientVersion":"0.1.0","protocolVersion":"1.0.0","capabilities":["stream"]})"));
  ASSERT_TRUE(hello) << hello.error().text;
  const json::value reply = json::parse(*hello);
  const auto& result = reply.as_object();
  EXPECT_EQ(result.at("engineVersion"), "0.1.0");
  EXPECT_EQ(result.at("protocolVersion"), "1.0.0");
  EXPECT_EQ(result.at("status"), "ready");
  EXPECT_EQ(supervisor::compact_json(result.at("supportedApiVersions")), R"(["v1"])");
  std::vector<std::string> names;
  for (const auto& member : result) names.emplace_back(member.key());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

  auto missing = harness.call("nope.method");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, R"({"code":-32601,"message":"Method 'nope.method' not found"})");

  harness.supervisor().async_shutdown(5s, asio::use_future).get();
  const auto end = wait_for_log([](const auto& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& l) { return l.starts_with("warning Engine process terminated: "); });
  });
  EXPECT_TRUE(contains_line(end, "warning Engine process terminated: exit status: 0"));
  fs::remove_all(home);
}

}  // namespace
}  // namespace lumavane::testing
