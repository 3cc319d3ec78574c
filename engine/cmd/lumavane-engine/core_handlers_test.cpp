#include "core_handlers.hpp"

#include <gtest/gtest.h>

#include "ipc/testing/pipe_server.hpp"

namespace lumavane::engine {
namespace {

using ipc::testing::LogCapture;
using ipc::testing::PipeServer;

TEST(Handshake, SameAnswerWhateverTheParams) {
  struct Case {
    const char* params;  // the member's text; empty: no params member
    const char* logged;
  };
  const Case cases[] = {
      {"", "client version:  (protocol )"},
      {"null", "client version:  (protocol )"},
      {"{}", "client version:  (protocol )"},
      {R"("abc")", "client version:  (protocol )"},
      {R"({"clientVersion":"0.3.1","protocolVersion":"1.0.0","capabilities":["streams"]})", "client version: 0.3.1 (protocol 1.0.0)"},
      {R"({"clientVersion":5,"protocolVersion":"2.0.0"})", "client version:  (protocol 2.0.0)"},
      {R"({"CLIENTVERSION":"9","capabilities":"not a list"})", "client version: 9 (protocol )"},
  };
  LogCapture log;
  PipeServer ps;
  registerCoreHandlers(ps.server());
  ps.start();
  for (const auto& c : cases) {
    std::string line = R"({"jsonrpc":"2.0","id":1,"method":"handshake")";
    if (*c.params) line += std::string(R"(,"params":)") + c.params;
    ps.send(line + "}\n");
    EXPECT_EQ(ps.next_line().value_or(""),
              R"({"jsonrpc":"2.0","id":1,"result":{"engineVersion":"0.1.0","protocolVersion":"1.0.0","status":"ready","supportedApiVersions":["v1"]}})")
        << c.params;
  }
  EXPECT_TRUE(ps.finish().ok());
  ps.server().Wait();
  auto text = log.text();
  for (const auto& c : cases) {
    EXPECT_NE(text.find(std::string("Handshake received from ") + c.logged + "\n"), std::string::npos) << c.params << "\n" << text;
  }
}

TEST(Handshake, WithoutIdWritesNothing) {
  PipeServer ps;
  registerCoreHandlers(ps.server());
  ps.start();
  ps.send(R"({"jsonrpc":"2.0","method":"handshake"})"
          "\n");
  EXPECT_TRUE(ps.quiet_for(std::chrono::milliseconds(200)));
  EXPECT_TRUE(ps.finish().ok());
}

}  // namespace
}  // namespace lumavane::engine
