#include "supervisor/protocol.hpp"
#include "supervisor/json_text.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

namespace lumavane::supervisor {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

TEST(RequestLine, HasFixedMemberOrderAndSortedParams) {
  EXPECT_EQ(
      build_request_line(
          1, "handshake",
          json::parse(
              R"({"protocolVersion":"1.0.0","clientVersion":"0.1.0","capabilities":["clusters","diagnostics"]})")),
      R"({"id":1,"jsonrpc":"2.0","method":"handshake","params":{"capabilities":["clusters","diagnostics"],"clientVersion":"0.1.0","protocolVersion":"1.0.0"}})");
  EXPECT_EQ(build_request_line(2, "clusters.listContexts", std::nullopt),
            R"({"id":2,"jsonrpc":"2.0","method":"clusters.listContexts","params":null})");
  EXPECT_EQ(build_request_line(3, "x", json::value(nullptr)), R"({"id":3,"jsonrpc":"2.0","method":"x","params":null})");
  EXPECT_EQ(build_request_line(12, "x", json::object{}), R"({"id":12,"jsonrpc":"2.0","method":"x","params":{}})");
  EXPECT_EQ(id_key(12), "12");
}

struct Expectation {
  const char* line;
  enum { ignored, malformed, reply, notification } kind;
  const char* key_or_event = "";
  bool ok = true;
  const char* value = "null";  // reply value or notification params
};

TEST(ClassifyEngineLine, FollowsTheReplyAndNotificationRules) {
  const Expectation cases[] = {
      {"", Expectation::ignored},
      {"   \t ", Expectation::ignored},
      {"[1,2]", Expectation::ignored},
      {"{}", Expectation::ignored},
      {"42", Expectation::ignored},
      {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON"}})", Expectation::ignored},
      {R"({"id":null,"method":5})", Expectation::ignored},
      {"not json", Expectation::malformed},
      {R"({"jsonrpc":"2.0","id":7,"result":{"b":1,"a":2}})", Expectation::reply, "7", true, R"({"a":2,"b":1})"},
      {R"(  {"id":7,"result":1}  )", Expectation::reply, "7", true, "1"},
      {R"({"id":"7","result":true})", Expectation::reply, "7", true, "true"},
      {R"({"id":7.5,"result":true})", Expectation::reply, "7.5E0", true, "true"},
      {R"({"id":[1],"result":true})", Expectation::reply, "[1]", true, "true"},
      {R"({"id":5,"method":"pods.changed","result":3})", Expectation::reply, "5", true, "3"},
      {R"({"id":4})", Expectation::reply, "4", true, "null"},
      {R"({"id":4,"error":null,"result":5})", Expectation::reply, "4", true, "5"},
      {R"({"id":4,"error":{"message":"m","code":-32603},"result":5})", Expectation::reply, "4", false,
       R"({"code":-32603,"message":"m"})"},
      {R"({"id":4,"error":"plain"})", Expectation::reply, "4", false, R"("plain")"},
      {R"({"jsonrpc":"2.0","method":"pods.changed","params":{"type":"ADDED"}})", Expectation::notification,
       "pods:changed", true, R"({"type":"ADDED"})"},
      {R"({"id":null,"method":"a.b.c"})", Expectation::notification, "a:b:c", true, "null"},
      {R"({"method":"clusters.contextsChanged","params":[1]})", Expectation::notification, "clusters:contextsChanged",
       true, "[1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EngineLine line = classify_engine_line(c.line);
    switch (c.kind) {
      case Expectation::ignored:
        EXPECT_TRUE(std::holds_alternative<IgnoredLine>(line));
        break;
      case Expectation::malformed:
        ASSERT_TRUE(std::holds_alternative<MalformedLine>(line));
        break;
      case Expectation::reply: {
        ASSERT_TRUE(std::holds_alternative<ReplyLine>(line));
        const auto& reply = std::get<ReplyLine>(line);
        EXPECT_EQ(reply.key, c.key_or_event);
        EXPECT_EQ(reply.reply.ok, c.ok);
        EXPECT_EQ(reply.reply.json, c.value);
        break;
      }
      case Expectation::notification: {
        ASSERT_TRUE(std::holds_alternative<NotificationLine>(line));
        const auto& notification = std::get<NotificationLine>(line);
        EXPECT_EQ(notification.event_name, c.key_or_event);
        EXPECT_EQ(compact_json(notification.params), c.value);
        break;
      }
    }
  }
}

TEST(ClassifyEngineLine, MalformedWarningNamesTheTrimmedLine) {
  auto line = classify_engine_line("  {oops \r");
  ASSERT_TRUE(std::holds_alternative<MalformedLine>(line));
  const std::string& warning = std::get<MalformedLine>(line).warning;
  EXPECT_EQ(warning.rfind("Malformed JSON from engine stdout: ", 0), 0u) << warning;
  EXPECT_TRUE(warning.ends_with(" | raw: {oops")) << warning;
}

TEST(ClassifyEngineLine, NotificationCarriesTheWholeSortedMessage) {
  auto line = classify_engine_line(R"({"params":{"z":1,"a":2},"method":"pods.changed","jsonrpc":"2.0"})");
  ASSERT_TRUE(std::holds_alternative<NotificationLine>(line));
  EXPECT_EQ(compact_json(std::get<NotificationLine>(line).message),
            R"({"jsonrpc":"2.0","method":"pods.changed","params":{"a":2,"z":1}})");
}

TEST(RequestTimeout, LongEngineDeadlinesGetTheirOwnPlusAMargin) {
  EXPECT_EQ(request_timeout_for("pods.list", 20s), 62s);
  EXPECT_EQ(request_timeout_for("pods.lister", 20s), 20s);
  EXPECT_EQ(request_timeout_for("portforwards.start", 20s), 27s);
  EXPECT_EQ(request_timeout_for("gitops.scan", 20s), 32s);
  EXPECT_EQ(request_timeout_for("cilium.hubbleFlows", 20s), 37s);
  // An ownerless pod's restart: its delete, the wait for it to go (at most
  // two minutes) and its re-creation.
  EXPECT_EQ(request_timeout_for("pods.restart", 20s), 142s);
  EXPECT_EQ(request_timeout_for("gitops.scanner", 20s), 20s);
  // A common limit above a method's own is kept.
  EXPECT_EQ(request_timeout_for("gitops.scan", 60s), 60s);
}

}  // namespace
}  // namespace lumavane::supervisor
