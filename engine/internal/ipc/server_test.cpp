#include "ipc/server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/parse.hpp>

#include "ipc/testing/gate.hpp"
#include "ipc/testing/nested_array.hpp"
#include "ipc/testing/pipe_server.hpp"
#include "ipc/wire.hpp"
#include "json/decode.hpp"

namespace lumavane::ipc {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using testing::Gate;
using testing::LogCapture;
using testing::PipeServer;

struct KeyParams {
  int key = 0;
  template <class V>
  static void members(V& v, KeyParams& p) {
    v("key", p.key);
  }
};

using testing::nested_array;

// The handlers the tables call.
void register_test_methods(Server& s, Gate* gate = nullptr) {
  s.Register("raw", [](std::string params) -> asio::awaitable<HandlerReply> {
    co_return HandlerReply::with_result(bj::value(params));
  });
  s.Register("nothing", [](std::string) -> asio::awaitable<HandlerReply> { co_return HandlerReply{}; });
  s.Register("fail", [](std::string) -> asio::awaitable<HandlerReply> {
    co_return HandlerReply::with_error({std::string("K8S_NOT_FOUND"), "pod x not found"});
  });
  s.Register("throw", [](std::string) -> asio::awaitable<HandlerReply> {
    throw std::runtime_error("boom");
    co_return HandlerReply{};
  });
  s.Register("throw_at_call", [](std::string) -> asio::awaitable<HandlerReply> { throw std::runtime_error("early"); });
  s.Register("deep_result", [](std::string) -> asio::awaitable<HandlerReply> {
    co_return HandlerReply::with_result(nested_array(max_json_depth + 1));
  });
  s.Register("deep_error", [](std::string) -> asio::awaitable<HandlerReply> {
    co_return HandlerReply::with_error(
        {std::int64_t(1), "x", false, bj::object({{"d", nested_array(max_json_depth + 1)}})});
  });
  if (gate) {
    s.Register("gated", [gate](std::string params) -> asio::awaitable<HandlerReply> {
      auto p = json::decode_lenient<KeyParams>(params);
      co_await gate->pass(p.key);
      co_return HandlerReply::with_result(p.key);
    });
  }
}

std::string gated(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"gated","params":{"key":)" +
         std::to_string(id) + "}}\n";
}

TEST(LineServer, AnswersEachLineAsTheProtocolSays) {
  struct Case {
    const char* name;
    std::string line;
    // The whole reply; empty: no reply at all. A reply ending in "*" only
    // has to start with the text before it.
    std::string reply;
  };
  const std::string invalid_request =
      R"("error":{"code":-32600,"message":"Invalid Request: 'jsonrpc' must be '2.0' and 'method' is required"}})";
  const Case cases[] = {
      {"empty object", "{}", R"({"jsonrpc":"2.0","id":null,)" + invalid_request},
      {"unknown method without id", R"({"jsonrpc":"2.0","method":"nope"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method 'nope' not found"}})"},
      {"unknown method", R"({"jsonrpc":"2.0","id":"a","method":"nope"})",
       R"({"jsonrpc":"2.0","id":"a","error":{"code":-32601,"message":"Method 'nope' not found"}})"},
      {"success without id", R"({"jsonrpc":"2.0","method":"raw"})", ""},
      {"null id is answered with null", R"({"jsonrpc":"2.0","id":null,"method":"nothing"})",
       R"({"jsonrpc":"2.0","id":null,"result":null})"},
      {"lone surrogate id echoed as sent", R"({"jsonrpc":"2.0","id":"\ud800","method":"nothing"})",
       R"({"jsonrpc":"2.0","id":"\ud800","result":null})"},
      {"lone low surrogate after an escaped backslash", R"({"jsonrpc":"2.0","id":"\\\udc00x","method":"nothing"})",
       R"({"jsonrpc":"2.0","id":"\\\udc00x","result":null})"},
      {"surrogate pair id echoed as sent", R"({"jsonrpc":"2.0","id":"\uD83D\uDE00","method":"nothing"})",
       R"({"jsonrpc":"2.0","id":"\uD83D\uDE00","result":null})"},
      {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"raw"}])",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON: *)"},
      {"wrong member type beats the version check", R"({"jsonrpc":2,"id":1,"method":"x"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON: *)"},
      {"not JSON, id readable", R"({"jsonrpc":"2.0","id":4,"method":"raw",)",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON: *)"},
      {"spaces only", "   ", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON: *)"},
      {"empty line skipped", "", ""},
      {"carriage return only skipped", "\r", ""},
      {"version with a space", R"({"jsonrpc":"2.0 ","id":1,"method":"raw"})",
       R"({"jsonrpc":"2.0","id":1,)" + invalid_request},
      {"version missing", R"({"id":1,"method":"raw"})", R"({"jsonrpc":"2.0","id":1,)" + invalid_request},
      {"method empty", R"({"jsonrpc":"2.0","id":1,"method":""})", R"({"jsonrpc":"2.0","id":1,)" + invalid_request},
      {"no result value", R"({"jsonrpc":"2.0","id":2,"method":"nothing"})",
       R"({"jsonrpc":"2.0","id":2,"result":null})"},
      {"integer id", R"({"jsonrpc":"2.0","id":7,"method":"nothing"})", R"({"jsonrpc":"2.0","id":7,"result":null})"},
      {"fractional id", R"({"jsonrpc":"2.0","id":1.5,"method":"nothing"})",
       R"({"jsonrpc":"2.0","id":1.5,"result":null})"},
      {"string id", R"({"jsonrpc":"2.0","id":"x-1","method":"nothing"})",
       R"({"jsonrpc":"2.0","id":"x-1","result":null})"},
      {"params byte for byte", R"({"jsonrpc":"2.0","id":3,"method":"raw","params": { "a" :[1, 2.50] } })",
       R"({"jsonrpc":"2.0","id":3,"result":"{ \"a\" :[1, 2.50] }"})"},
      {"params null", R"({"jsonrpc":"2.0","id":3,"method":"raw","params":null})",
       R"({"jsonrpc":"2.0","id":3,"result":"null"})"},
      {"params absent", R"({"jsonrpc":"2.0","id":3,"method":"raw"})", R"({"jsonrpc":"2.0","id":3,"result":""})"},
      {"member names in any case", R"({"JSONRPC":"2.0","Id":5,"METHOD":"raw","Params":[true]})",
       R"({"jsonrpc":"2.0","id":5,"result":"[true]"})"},
      {"carriage return before line feed", "{\"jsonrpc\":\"2.0\",\"id\":6,\"method\":\"nothing\"}\r",
       R"({"jsonrpc":"2.0","id":6,"result":null})"},
      {"handler error", R"({"jsonrpc":"2.0","id":8,"method":"fail"})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":"K8S_NOT_FOUND","message":"pod x not found"}})"},
      {"handler error without id", R"({"jsonrpc":"2.0","method":"fail"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":"K8S_NOT_FOUND","message":"pod x not found"}})"},
  };
  PipeServer ps;
  register_test_methods(ps.server());
  ps.start();
  for (const auto& c : cases) {
    ps.send(c.line + "\n");
    if (c.reply.empty()) {
      EXPECT_TRUE(ps.quiet_for(150ms)) << c.name;
      continue;
    }
    auto got = ps.next_line();
    ASSERT_TRUE(got) << c.name;
    if (c.reply.back() == '*') {
      EXPECT_EQ(got->substr(0, c.reply.size() - 1), c.reply.substr(0, c.reply.size() - 1)) << c.name << ": " << *got;
      EXPECT_GT(got->size(), c.reply.size()) << c.name << ": the reader's error text is missing";
    } else {
      EXPECT_EQ(*got, c.reply) << c.name;
    }
  }
  EXPECT_TRUE(ps.finish().ok());
}

TEST(LineServer, AbruptFailureAnswersInternalErrorAndServingGoesOn) {
  LogCapture log;
  PipeServer ps;
  register_test_methods(ps.server());
  ps.start();
  struct Case {
    std::string line;
    std::string reply;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":9,"method":"throw"})",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32603,"message":"Internal engine error"}})"},
      {R"({"jsonrpc":"2.0","id":10,"method":"throw_at_call"})",
       R"({"jsonrpc":"2.0","id":10,"error":{"code":-32603,"message":"Internal engine error"}})"},
      {R"({"jsonrpc":"2.0","method":"throw"})", ""},
      {R"({"jsonrpc":"2.0","id":11,"method":"nothing"})", R"({"jsonrpc":"2.0","id":11,"result":null})"},
  };
  for (const auto& c : cases) {
    ps.send(c.line + "\n");
    if (c.reply.empty()) {
      EXPECT_TRUE(ps.quiet_for(150ms)) << c.line;
    } else {
      EXPECT_EQ(ps.next_line().value_or(""), c.reply);
    }
  }
  EXPECT_TRUE(ps.finish().ok());
  ps.server().Wait();
  auto text = log.text();
  EXPECT_NE(text.find("panic in RPC handler: boom\n"), std::string::npos) << text;
  EXPECT_NE(text.find("panic in RPC handler: early\n"), std::string::npos) << text;
  // The stack trace follows the failure: at least one frame line.
  auto at = text.find("panic in RPC handler: boom\n");
  EXPECT_NE(text.find(" 0# ", at), std::string::npos) << text;
}

TEST(LineServer, ReplyThatCannotBeEncodedStillAnswers) {
  LogCapture log;
  PipeServer ps;
  register_test_methods(ps.server());
  ps.start();
  const std::string internal = R"("error":{"code":-32603,"message":"Internal engine error"}})";
  ps.send(R"({"jsonrpc":"2.0","id":1,"method":"deep_result"})"
          "\n");
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":1,)" + internal);
  ps.send(R"({"jsonrpc":"2.0","id":2,"method":"deep_error"})"
          "\n");
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":2,)" + internal);
  EXPECT_TRUE(ps.finish().ok());
  ps.server().Wait();
  EXPECT_NE(log.text().find("Failed to serialize response: "), std::string::npos);
  EXPECT_NE(log.text().find("Failed to serialize error response: "), std::string::npos);
}

TEST(LineServer, SixtyFifthRequestWaitsForASlotAndTheReaderWithIt) {
  Gate gate;
  PipeServer ps;
  register_test_methods(ps.server(), &gate);
  ps.start();
  std::string lines;
  for (int id = 1; id <= 66; ++id) lines += gated(id);
  ps.send(lines);

  ASSERT_TRUE(gate.wait_started(64));
  EXPECT_FALSE(gate.wait_started(65, 300ms)) << "a 65th task ran while 64 were in progress";

  gate.release(1);
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":1,"result":1})");
  ASSERT_TRUE(gate.wait_started(65));
  EXPECT_EQ(gate.started().back(), 65);
  EXPECT_FALSE(gate.wait_started(66, 300ms)) << "the 66th line was served before a second slot came free";

  gate.release(2);
  ASSERT_TRUE(gate.wait_started(66));
  EXPECT_EQ(gate.started().back(), 66);
  gate.release_all(3, 66);
  for (int i = 2; i <= 66; ++i) ASSERT_TRUE(ps.next_line()) << i;
  EXPECT_TRUE(ps.finish().ok());
}

TEST(LineServer, RepliesGoOutInCompletionOrder) {
  Gate gate;
  PipeServer ps;
  register_test_methods(ps.server(), &gate);
  ps.start();
  ps.send(gated(1) + gated(2));
  ASSERT_TRUE(gate.wait_started(2));
  gate.release(2);
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":2,"result":2})");
  gate.release(1);
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":1,"result":1})");
  EXPECT_TRUE(ps.finish().ok());
}

TEST(LineServer, EndOfInputEndsTheLoopWhileRequestsStillAnswer) {
  LogCapture log;
  Gate gate;
  PipeServer ps;
  register_test_methods(ps.server(), &gate);
  ps.start();
  ps.send(gated(1) + gated(2));
  ASSERT_TRUE(gate.wait_started(2));
  ps.close_input();
  EXPECT_TRUE(ps.finish().ok());
  EXPECT_NE(log.text().find("Scanner reached EOF; closing engine"), std::string::npos);

  gate.release_all(1, 2);
  ps.server().Wait();
  std::vector<std::string> got{ps.next_line().value_or(""), ps.next_line().value_or("")};
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got[0], R"({"jsonrpc":"2.0","id":1,"result":1})");
  EXPECT_EQ(got[1], R"({"jsonrpc":"2.0","id":2,"result":2})");
}

TEST(LineServer, LastLineWithoutLineFeedIsServed) {
  PipeServer ps;
  register_test_methods(ps.server());
  ps.start();
  ps.send(R"({"jsonrpc":"2.0","id":1,"method":"nothing"})");
  ps.close_input();
  EXPECT_TRUE(ps.finish().ok());
  ps.server().Wait();
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":1,"result":null})");
}

TEST(LineServer, LineOverTheLimitIsAnsweredAndSkipped) {
  LogCapture log;
  PipeServer ps;
  register_test_methods(ps.server());
  ps.start();
  std::string huge = R"({"jsonrpc":"2.0","id":1,"method":"raw","params":")" + std::string(16 << 20, 'x') + "\"}\n";
  std::thread writer([&] {
    ps.send(huge);
    ps.send(R"({"jsonrpc":"2.0","id":2,"method":"nothing"})"
            "\n");
  });
  // Two tasks: their replies may come in either order.
  std::vector<std::string> got{ps.next_line(30s).value_or(""), ps.next_line(30s).value_or("")};
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got[0], R"({"jsonrpc":"2.0","id":2,"result":null})");
  EXPECT_EQ(
      got[1],
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON: line longer than 16777216 bytes"}})");
  writer.join();
  EXPECT_TRUE(ps.finish().ok());
  EXPECT_NE(log.text().find("Discarded an input line longer than 16777216 bytes"), std::string::npos);
}

TEST(LineServer, LineJustUnderTheLimitIsServed) {
  PipeServer ps;
  register_test_methods(ps.server());
  ps.start();
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"nothing","params":")";
  const std::string tail = "\"}";
  std::string line = head + std::string((16 << 20) - 1 - head.size() - tail.size(), 'x') + tail + "\n";
  ASSERT_EQ(line.size(), std::size_t(16) << 20);
  std::thread writer([&] { ps.send(line); });
  EXPECT_EQ(ps.next_line(30s).value_or(""), R"({"jsonrpc":"2.0","id":1,"result":null})");
  writer.join();
  EXPECT_TRUE(ps.finish().ok());
}

TEST(LineServer, StopEndsTheLoopBeforeTheNextLine) {
  LogCapture log;
  PipeServer ps;
  register_test_methods(ps.server());
  ps.start();
  ps.send(R"({"jsonrpc":"2.0","id":1,"method":"nothing"})"
          "\n");
  EXPECT_TRUE(ps.next_line());
  ps.server().Stop();
  ps.server().Stop();
  ps.send(R"({"jsonrpc":"2.0","id":2,"method":"nothing"})"
          "\n");
  EXPECT_TRUE(ps.finish().ok());
  EXPECT_TRUE(ps.quiet_for(150ms));
  auto text = log.text();
  EXPECT_NE(text.find("Server stop signal received"), std::string::npos);
  EXPECT_EQ(text.find("Scanner reached EOF"), std::string::npos);
}

TEST(LineServer, ReadErrorEndsTheLoopWithTheError) {
  LogCapture log;
  asio::io_context io;
  auto server = NewServer(io.get_executor(), -1, -1);
  auto status = server->Run();
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().text().find("Bad file descriptor"), std::string::npos) << status.error().text();
  EXPECT_NE(log.text().find("Scanner read error: "), std::string::npos);
}

TEST(LineServer, LaterRegistrationReplacesEarlier) {
  PipeServer ps;
  ps.server().Register("m",
                       [](std::string) -> asio::awaitable<HandlerReply> { co_return HandlerReply::with_result(1); });
  ps.server().Register("m",
                       [](std::string) -> asio::awaitable<HandlerReply> { co_return HandlerReply::with_result(2); });
  ps.start();
  ps.send(R"({"jsonrpc":"2.0","id":1,"method":"m"})"
          "\n");
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":1,"result":2})");
  EXPECT_TRUE(ps.finish().ok());
}

TEST(LineServer, NotificationsAndRepliesNeverInterleave) {
  PipeServer ps;
  register_test_methods(ps.server());
  ps.start();
  // Lines far longer than the pipe's atomic write size.
  const bj::value big{{"text", std::string(20000, 'n')}};
  constexpr int per_thread = 100;
  std::vector<std::thread> senders;
  std::atomic<int> failures{0};
  for (int t = 0; t < 3; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < per_thread; ++i) {
        if (!ps.server().SendNotification("pods.changed", big).ok()) ++failures;
      }
    });
  }
  std::string requests;
  const std::string param_text(20000, 'r');
  for (int id = 1; id <= per_thread; ++id) {
    requests +=
        R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"raw","params":")" + param_text + "\"}\n";
  }
  std::thread requester([&] { ps.send(requests); });
  int notifications = 0, replies = 0;
  for (int i = 0; i < 4 * per_thread; ++i) {
    auto line = ps.next_line();
    ASSERT_TRUE(line) << i;
    bj::error_code ec;
    auto v = bj::parse(*line, ec);
    ASSERT_FALSE(ec) << line->substr(0, 200);
    if (v.as_object().contains("method")) {
      EXPECT_EQ(*line,
                R"({"jsonrpc":"2.0","method":"pods.changed","params":{"text":")" + std::string(20000, 'n') + "\"}}");
      ++notifications;
    } else {
      ++replies;
    }
  }
  for (auto& s : senders) s.join();
  requester.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(notifications, 3 * per_thread);
  EXPECT_EQ(replies, per_thread);
  EXPECT_TRUE(ps.finish().ok());
}

TEST(LineServer, NotificationReportsEncoderAndWriteErrors) {
  asio::io_context io;
  auto closed = NewServer(io.get_executor(), -1, -1);
  auto write_failed = closed->SendNotification("x", nullptr);
  ASSERT_FALSE(write_failed.ok());

  PipeServer ps;
  auto encode_failed = ps.server().SendNotification("x", nested_array(max_json_depth + 1));
  ASSERT_FALSE(encode_failed.ok());
  EXPECT_EQ(encode_failed.error().text().rfind("failed to marshal notification: ", 0), 0u)
      << encode_failed.error().text();
  EXPECT_TRUE(ps.quiet_for(100ms));
}

}  // namespace
}  // namespace lumavane::ipc
