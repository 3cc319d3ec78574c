/*
 * Drives "handshake" through a server on pipes and compares whole reply lines, so the order of the
 * members counts as well. One part varies the params and checks that only the log changes; another
 * varies the stream server and checks which members it adds.
 */
#include "core_handlers.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "ipc/testing/pipe_server.hpp"

namespace lumavane::engine {
namespace {

using ipc::testing::LogCapture;
using ipc::testing::PipeServer;

// A stream server that never started and has no token: "handshake" reports neither.
struct NoStreams {
  // Declared before the server, which uses its executor, so it is built first and destroyed last.
  // Nothing runs it.
  boost::asio::io_context io;
  stream::StreamServer server{io.get_executor(), ""};
};

// The cases also pin the lenient decoding: a wrong type empties just its own member, so a
// clientVersion of 5 leaves the protocol 2.0.0 in place, and CLIENTVERSION is accepted for
// clientVersion.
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
      {R"({"clientVersion":"0.3.1","protocolVersion":"1.0.0","capabilities":["streams"]})",
       "client version: 0.3.1 (protocol 1.0.0)"},
      {R"({"clientVersion":5,"protocolVersion":"2.0.0"})", "client version:  (protocol 2.0.0)"},
      {R"({"CLIENTVERSION":"9","capabilities":"not a list"})", "client version: 9 (protocol )"},
  };
  LogCapture log;
  PipeServer ps;
  NoStreams streams;
  registerCoreHandlers(ps.server(), streams.server);
  ps.start();
  for (const auto& c : cases) {
    std::string line = R"({"jsonrpc":"2.0","id":1,"method":"handshake")";
    if (*c.params) line += std::string(R"(,"params":)") + c.params;
    ps.send(line + "}\n");
    EXPECT_EQ(
        ps.next_line().value_or(""),
        R"({"jsonrpc":"2.0","id":1,"result":{"engineVersion":"0.1.0","protocolVersion":"1.0.0","status":"ready","supportedApiVersions":["v1"]}})")
        << c.params;
  }
  EXPECT_TRUE(ps.finish().ok());
  ps.server().Wait();
  // Read after finish() and Wait(), when no request is still running that could add to the log.
  auto text = log.text();
  for (const auto& c : cases) {
    // The closing newline makes the match cover the end of the entry, so nothing may follow the
    // protocol version.
    EXPECT_NE(text.find(std::string("Handshake received from ") + c.logged + "\n"), std::string::npos)
        << c.params << "\n"
        << text;
  }
}

// A JSON-RPC request without an id is a notification, which must not be answered.
TEST(Handshake, WithoutIdWritesNothing) {
  PipeServer ps;
  NoStreams streams;
  registerCoreHandlers(ps.server(), streams.server);
  ps.start();
  ps.send(R"({"jsonrpc":"2.0","method":"handshake"})"
          "\n");
  // Silence can only be observed for a limited time; a reply later than 200 ms would not be
  // noticed here.
  EXPECT_TRUE(ps.quiet_for(std::chrono::milliseconds(200)));
  EXPECT_TRUE(ps.finish().ok());
}

TEST(Handshake, ReportsTheStreamServersPortAndToken) {
  const std::string token(64, 'e');
  // Stops before the two closing braces, so that each case can add its stream members and then
  // "}}".
  const std::string fixed =
      R"({"jsonrpc":"2.0","id":7,"result":{"engineVersion":"0.1.0","protocolVersion":"1.0.0","status":"ready","supportedApiVersions":["v1"])";
  boost::asio::io_context io;
  // Keeps io.run() from returning while there is nothing to do, which would end the thread before
  // the stream server has started.
  auto work = boost::asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });

  stream::StreamServer serving(io.get_executor(), token);
  ASSERT_TRUE(serving.Start("127.0.0.1:0").ok());
  // Port 0 asks the system for a free port, so the expected text has to be built from the port
  // actually in use.
  ASSERT_GT(serving.GetPort(), 0);
  // Start failed (or was never made): the token is still reported, the port is not.
  stream::StreamServer not_started(io.get_executor(), token);

  struct Case {
    const char* name;
    const stream::StreamServer& streams;
    std::string members;
  } cases[] = {
      {"serving", serving,
       R"(,"streamPort":)" + std::to_string(serving.GetPort()) + R"(,"streamToken":")" + token + R"(")"},
      {"not started", not_started, R"(,"streamToken":")" + token + R"(")"},
  };
  for (const auto& c : cases) {
    PipeServer ps;
    registerCoreHandlers(ps.server(), c.streams);
    ps.start();
    // The second call shows that the token and port are not used up by the first.
    for (int call = 0; call < 2; ++call) {
      ps.send(R"({"jsonrpc":"2.0","id":7,"method":"handshake","params":{}})"
              "\n");
      EXPECT_EQ(ps.next_line().value_or(""), fixed + c.members + "}}") << c.name << " call " << call;
    }
    EXPECT_TRUE(ps.finish().ok());
    ps.server().Wait();
  }
  // The guard has to be released before the join: run() would otherwise never return and the join
  // would wait forever.
  serving.Stop();
  work.reset();
  runner.join();
}

}  // namespace
}  // namespace lumavane::engine
