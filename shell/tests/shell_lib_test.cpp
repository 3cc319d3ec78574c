// Start-up and commands without a window: setup_app against the fake engine,
// dispatch_command's answers, the log filter and the page policy.

#include "fake_app.hpp"

#include "lib/app_config.hpp"
#include "lib/commands.hpp"
#include "lib/logging.hpp"
#include "lib/setup.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

namespace lumavane::testing {
namespace {

supervisor::StartOptions fake_engine_options(std::string path = FAKE_ENGINE_PATH) {
  return supervisor::StartOptions{fast_config(), supervisor::EngineSearch{std::move(path), std::nullopt, false}};
}

std::string call(FakeApp& app, const std::string& command, const char* args) {
  auto responder = std::make_shared<RecordingResponder>();
  framework::Invocation invocation{command, json::parse(args).as_object(), responder};
  if (!shell::dispatch_command(invocation, app)) return "not handled";
  return responder->answer();
}

TEST(SetupApp, KeepsTheSupervisorAsManagedState) {
  FakeApp app;
  ASSERT_TRUE(shell::setup_app(app, fake_engine_options()));
  EXPECT_NE(app.state<supervisor::Supervisor>(), nullptr);
}

TEST(SetupApp, FailsWithTheNotFoundText) {
  FakeApp app;
  auto result = shell::setup_app(app, fake_engine_options("/no/engine"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text,
            "lumavane-engine not found. Searched: [\"/no/engine\"]. Set LUMAVANE_ENGINE_BIN to override.");
  EXPECT_EQ(app.state<supervisor::Supervisor>(), nullptr);
}

TEST(DispatchCommand, AnswersEachCommandAsThePageExpects) {
  FakeApp app;
  ASSERT_TRUE(shell::setup_app(app, fake_engine_options()));
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"ping", "{}", R"(resolved "pong")"},
      {"send_rpc_request", R"({"method":"echo","params":{"b":[{"d":1,"c":2}],"a":true}})",
       R"(resolved {"a":true,"b":[{"c":2,"d":1}]})"},
      {"send_rpc_request", R"({"method":"echo"})", "resolved null"},
      {"send_rpc_request", R"({"method":"echo","params":null})", "resolved null"},
      {"send_rpc_request", R"({"method":"nope.nothing","params":{}})",
       R"(rejected "{\"code\":-32601,\"message\":\"Method 'nope.nothing' not found\"}")"},
      {"send_rpc_request", R"({"method":"fail","params":{"error":{"message":"Internal engine error","code":-32603}}})",
       R"(rejected "{\"code\":-32603,\"message\":\"Internal engine error\"}")"},
      {"send_rpc_request", R"({"params":{}})",
       R"(rejected "invalid args `method` for command `send_rpc_request`: missing required key method")"},
      {"send_rpc_request", R"({"method":7})",
       R"(rejected "invalid args `method` for command `send_rpc_request`: expected a string")"},
      {"plugin:store|get", "{}", "not handled"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(app, c.command, c.args), c.answer) << c.command << " " << c.args;
}

TEST(DispatchCommand, PingNeedsNoEngine) {
  FakeApp app;
  EXPECT_EQ(call(app, "ping", "{}"), R"(resolved "pong")");
}

TEST(LogFilter, DirectivesChooseLevelsPerTarget) {
  using spdlog::level::level_enum;
  struct Case {
    const char* directives;
    level_enum shell, supervisor;
  };
  const Case cases[] = {
      {"", level_enum::err, level_enum::err},
      {"info", level_enum::info, level_enum::info},
      {"warn,lumavane_lib::supervisor=info", level_enum::warn, level_enum::info},
      {"lumavane_lib=info", level_enum::info, level_enum::info},
      {"lumavane_lib=info, lumavane_lib::supervisor=error", level_enum::info, level_enum::err},
      {"lumavane_lib::super=info", level_enum::err, level_enum::err},  // not a parent at a "::" boundary
      {"bogus=loud,INFO", level_enum::info, level_enum::info},
  };
  for (const auto& c : cases) {
    const auto filter = shell::parse_log_filter(c.directives);
    EXPECT_EQ(filter.level_for("lumavane_lib"), c.shell) << c.directives;
    EXPECT_EQ(filter.level_for("lumavane_lib::supervisor"), c.supervisor) << c.directives;
  }
}

TEST(ProductionPolicy, AddsPageHashesToScriptsAndAdmitsOnlyTheLoopbackAddress) {
  const std::string_view hashes[] = {"'sha256-a'", "'sha256-b'"};
  const std::string csp = shell::production_csp(hashes);
  EXPECT_NE(csp.find("script-src 'self' 'unsafe-inline' 'sha256-a' 'sha256-b'; "), std::string::npos) << csp;
  EXPECT_NE(csp.find("connect-src 'self' http://127.0.0.1:* ws://127.0.0.1:*; "), std::string::npos);
  EXPECT_EQ(csp.find("localhost"), std::string::npos);
  EXPECT_TRUE(csp.starts_with("default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "));
  EXPECT_TRUE(csp.ends_with("object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'"));
}

}  // namespace
}  // namespace lumavane::testing
