// The supervisor against the fake engine: request numbering and matching,
// sorting, time-outs, rejection texts, notifications, exits and restarts.

#include "supervisor_harness.hpp"

#include "supervisor/json_text.hpp"
#include "supervisor/stdin_queue.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/json/parse.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lumavane::testing {
namespace {

namespace fs = std::filesystem;
using supervisor::compact_json;

std::string text_of(const supervisor::Result<std::string>& result) {
  return result ? "resolved " + *result : "rejected " + result.error().text;
}

class RecordFile {
 public:
  RecordFile()
      : path_(fs::temp_directory_path() / ("fake-engine-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log")) {
    fs::remove(path_);
  }
  ~RecordFile() { fs::remove(path_); }
  std::string path() const { return path_.string(); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  fs::path path_;
};

TEST(Supervisor, HandshakeIsRequestOneAndLeavesTheTokenOutOfTheLog) {
  RecordFile record;
  SupervisorHarness harness;
  harness.set_env("FAKE_ENGINE_RECORD", record.path());
  take_log_lines();
  ASSERT_TRUE(harness.start());
  EXPECT_EQ(text_of(harness.call("echo", json::parse(R"({"b":1,"a":2})"))), R"(resolved {"a":2,"b":1})");

  const auto lines = record.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[0],
      R"({"id":1,"jsonrpc":"2.0","method":"handshake","params":{"capabilities":["clusters","diagnostics"],"clientVersion":"0.1.0","protocolVersion":"1.0.0"}})");
  EXPECT_EQ(lines[1], R"({"id":2,"jsonrpc":"2.0","method":"echo","params":{"a":2,"b":1}})");

  const auto log = take_log_lines();
  EXPECT_TRUE(contains_line(log, "info Spawning engine process from \"" FAKE_ENGINE_PATH "\""));
  EXPECT_TRUE(contains_line(
      log,
      R"(info Engine handshake succeeded: {"engineVersion":"0.1.0","protocolVersion":"1.0.0","status":"ready","streamPort":4242,"supportedApiVersions":["v1"]})"));
}

TEST(Supervisor, ParamsAbsentOrNullGoOutAsNull) {
  RecordFile record;
  SupervisorHarness harness;
  harness.set_env("FAKE_ENGINE_RECORD", record.path());
  ASSERT_TRUE(harness.start());
  harness.call("echo");
  harness.call("echo", json::value(nullptr));
  harness.call("echo", json::object{});
  const auto lines = record.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], R"({"id":2,"jsonrpc":"2.0","method":"echo","params":null})");
  EXPECT_EQ(lines[2], R"({"id":3,"jsonrpc":"2.0","method":"echo","params":null})");
  EXPECT_EQ(lines[3], R"({"id":4,"jsonrpc":"2.0","method":"echo","params":{}})");
}

TEST(Supervisor, RepliesAreMatchedByIdWhateverTheirOrder) {
  auto config = fast_config();
  config.request_timeout = 60s;
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start(config));
  // Requests 2 and 3 wait; request 4 answers 3 first, request 5 then answers 2.
  auto first = harness.call_async("silent");
  auto second = harness.call_async("silent");
  harness.call("raw", json::parse(R"({"lines":["{\"id\":3,\"result\":\"second\"}"]})"));
  EXPECT_EQ(text_of(second.get()), R"(resolved "second")");
  // The reader handled the line for 3 before the reply to 4: nothing reached 2.
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);
  harness.call("raw", json::parse(R"({"lines":["{\"id\":2,\"result\":\"first\"}"]})"));
  EXPECT_EQ(text_of(first.get()), R"(resolved "first")");
}

TEST(Supervisor, DelayedRepliesReachTheirOwnRequests) {
  auto config = fast_config();
  config.request_timeout = 60s;
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start(config));
  auto slow = harness.call_async("delayed", json::parse(R"({"ms":300,"value":"slow"})"));
  auto fast = harness.call_async("delayed", json::parse(R"({"ms":10,"value":"fast"})"));
  EXPECT_EQ(text_of(fast.get()), R"(resolved "fast")");
  EXPECT_EQ(text_of(slow.get()), R"(resolved "slow")");
}

TEST(Supervisor, RejectionTexts) {
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start());
  struct Case {
    const char* method;
    const char* params;
    const char* expected;
  };
  const Case cases[] = {
      {"nope.method", "null", R"(rejected {"code":-32601,"message":"Method 'nope.method' not found"})"},
      {"fail", R"({"error":{"message":"Internal engine error","code":-32603}})",
       R"(rejected {"code":-32603,"message":"Internal engine error"})"},
      {"fail", R"({"error":{"message":"denied","data":{"z":1,"a":0},"code":"K8S_FORBIDDEN"}})",
       R"(rejected {"code":"K8S_FORBIDDEN","data":{"a":0,"z":1},"message":"denied"})"},
      {"fail", R"({"error":"plain"})", R"(rejected "plain")"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(harness.call(c.method, json::parse(c.params))), c.expected);
}

TEST(Supervisor, LongRepliesArriveWholeAndSortedAndTheNextOneToo) {
  // Several megabytes, well past what the line reader keeps between lines.
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start());
  json::array rows;
  for (int i = 0; i < 20'000; ++i)
    rows.push_back(json::object{{"name", "pod-" + std::to_string(i)}, {"labels", {{"z", "1"}, {"a", "caf\xC3\xA9"}}}});
  const json::value params = {{"rows", rows}, {"count", 20'000}};
  const auto expected = "resolved " + compact_json(supervisor::sorted_members(params));
  EXPECT_EQ(text_of(harness.call("echo", params)), expected);
  EXPECT_EQ(text_of(harness.call("echo", json::parse(R"({"b":1,"a":2})"))), R"(resolved {"a":2,"b":1})");
}

TEST(Supervisor, TimeOutDropsTheEntryAndALateReplySilently) {
  // Long enough for the calls that must be answered, however loaded the machine.
  auto config = fast_config();
  config.request_timeout = 4500ms;
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start(config));
  take_log_lines();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(text_of(harness.call("silent")), "rejected Request 'silent' timed out after 4.5s");  // id 2
  EXPECT_GE(std::chrono::steady_clock::now() - began, config.request_timeout);
  // The late reply to 2 is read before the reply to this request: it finds no entry.
  EXPECT_EQ(text_of(harness.call("raw", json::parse(R"({"lines":["{\"id\":2,\"result\":\"late\"}"]})"))),
            R"(resolved "written")");
  EXPECT_EQ(text_of(harness.call("echo", json::parse("[1]"))), "resolved [1]");
  EXPECT_TRUE(take_log_lines().empty());
}

TEST(Supervisor, ReplyIdsAreMatchedByTheirText) {
  auto config = fast_config();
  config.request_timeout = 60s;
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start(config));
  // Requests 2 and 3 wait; request 4 writes their replies, one with a string
  // id (matches) and one with a fractional id (does not).
  auto by_string = harness.call_async("silent");
  auto by_fraction = harness.call_async("silent");
  harness.call(
      "raw",
      json::parse(
          R"({"lines":["{\"id\":\"2\",\"result\":\"via string\"}","{\"id\":3.0,\"result\":\"via fraction\"}"]})"));
  EXPECT_EQ(text_of(by_string.get()), R"(resolved "via string")");
  // Both lines were read before the reply to 4; request 3 still waits until
  // the engine ends.
  EXPECT_EQ(by_fraction.wait_for(0s), std::future_status::timeout);
  harness.call_async("exit");
  EXPECT_EQ(text_of(by_fraction.get()), R"(rejected {"code":"ENGINE_UNAVAILABLE","message":"Engine process exited"})");
}

TEST(Supervisor, NotificationsBecomeColonNamedEventsAndEngineNotification) {
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start());
  take_log_lines();
  harness.call("raw", json::parse(R"({"lines":[
      "{\"jsonrpc\":\"2.0\",\"method\":\"pods.changed\",\"params\":{\"type\":\"ADDED\",\"context\":\"kind\"}}",
      "{\"jsonrpc\":\"2.0\",\"method\":\"a.b.c\"}",
      "{\"id\":5,\"method\":\"clusters.contextsChanged\",\"result\":1}",
      "{\"id\":null,\"method\":\"events.warning\",\"params\":[]}"]})"));
  const auto whole = harness.events().wait_for("engine-notification", 3);
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(compact_json(whole[0].payload),
            R"({"jsonrpc":"2.0","method":"pods.changed","params":{"context":"kind","type":"ADDED"}})");
  EXPECT_EQ(compact_json(whole[1].payload), R"({"jsonrpc":"2.0","method":"a.b.c"})");

  std::vector<std::string> named;
  for (const auto& e : harness.events().all())
    if (e.name != "engine-notification") named.push_back(e.name + " " + compact_json(e.payload));
  EXPECT_EQ(named, (std::vector<std::string>{R"(pods:changed {"context":"kind","type":"ADDED"})", "a:b:c null",
                                             "events:warning []"}));
  const auto log = take_log_lines();
  EXPECT_TRUE(contains_line(log, "info Forwarding engine notification to UI: pods.changed as pods:changed"));
  EXPECT_TRUE(contains_line(log, "info Forwarding engine notification to UI: a.b.c as a:b:c"));
}

TEST(Supervisor, MalformedAndInvalidUtf8LinesDoNotStopTheReader) {
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start());
  take_log_lines();
  // "not json", then a notification whose text holds the byte 0xFF, then "\r\n" endings.
  harness.call("raw", json::parse(R"({"lines":["  not json  "],
      "hex":"7b226d6574686f64223a22782e79222c22706172616d73223a2261ff62227d0a7b226d6574686f64223a22702e71227d0d0a"})"));
  const auto bad_byte = harness.events().wait_for("x:y", 1);
  ASSERT_EQ(bad_byte.size(), 1u);
  EXPECT_EQ(bad_byte[0].payload, json::value("a\xEF\xBF\xBD"
                                             "b"));
  EXPECT_EQ(harness.events().wait_for("p:q", 1).size(), 1u);
  EXPECT_EQ(text_of(harness.call("echo", json::parse("7"))), "resolved 7");

  const auto log = take_log_lines();
  const auto warnings =
      std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("warning"); });
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.starts_with("warning Malformed JSON from engine stdout: ") && l.ends_with(" | raw: not json");
  }));
}

TEST(Supervisor, EngineErrorLinesAreLoggedWithTheTag) {
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start());
  take_log_lines();
  harness.call("stderr", json::parse(R"({"lines":["[lumavane-engine] hello",""]})"));
  const auto log = wait_for_log([](const auto& lines) { return contains_line(lines, "info [engine] "); }, 60s);
  EXPECT_TRUE(contains_line(log, "info [engine] [lumavane-engine] hello"));
  EXPECT_TRUE(contains_line(log, "info [engine] "));
}

TEST(Supervisor, HandshakeOutcomesAreLoggedAndNeverFailStart) {
  struct Case {
    const char* mode;
    const char* expected_line;
  };
  const Case cases[] = {
      {"silent", "warning Engine handshake timed out"},
      {"missing", R"(warning Engine handshake warning: {"code":-32601,"message":"Method 'handshake' not found"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto config = fast_config();
    config.handshake_timeout = 300ms;
    config.request_timeout = 60s;
    SupervisorHarness harness;
    harness.set_env("FAKE_ENGINE_HANDSHAKE", c.mode);
    take_log_lines();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(harness.start(config));
    // The handshake has a limit of its own: the start did not wait for the request limit.
    EXPECT_LT(std::chrono::steady_clock::now() - began, config.request_timeout);
    EXPECT_TRUE(contains_line(take_log_lines(), c.expected_line));
    // The supervisor works all the same; the next request has id 2.
    EXPECT_EQ(text_of(harness.call("echo", json::parse("2"))), "resolved 2");
  }
}

TEST(Supervisor, StartFailsWithoutAnEngine) {
  SupervisorHarness harness;
  auto result = harness.start(fast_config(), "/no/such/engine");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text,
            "lumavane-engine not found. Searched: [\"/no/such/engine\"]. Set LUMAVANE_ENGINE_BIN to override.");
}

TEST(Supervisor, EngineExitFailsWaitingRequestsAndRestarts) {
  RecordFile record;
  SupervisorHarness harness;
  harness.set_env("FAKE_ENGINE_RECORD", record.path());
  auto config = fast_config();
  // A window in which the engine is down, whatever the instance's uptime.
  config.restart_delay_initial = 2s;
  config.restart_delay_max = 2s;
  config.request_timeout = 60s;  // the waiting request ends with the engine, not by its limit
  ASSERT_TRUE(harness.start(config));

  // Requests reach the engine in the order they were made: it reads 2 before 3.
  auto waiting = harness.call_async("silent");               // id 2
  harness.call_async("exit", json::parse(R"({"code":3})"));  // id 3
  EXPECT_EQ(text_of(waiting.get()), R"(rejected {"code":"ENGINE_UNAVAILABLE","message":"Engine process exited"})");

  // Down: rejected at once, and no id is taken.
  EXPECT_EQ(text_of(harness.call("echo")), "rejected Engine process is not running");

  const auto restarted = harness.events().wait_for("engine:restarted", 1, 60s);
  ASSERT_EQ(restarted.size(), 1u);
  EXPECT_EQ(compact_json(restarted[0].payload), R"({"status":"ready"})");
  EXPECT_EQ(text_of(harness.call("echo", json::parse("4"))), "resolved 4");

  // Ids go on across the restart; the new instance gets no handshake.
  const auto lines = record.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[3].starts_with(R"({"id":4,"jsonrpc":"2.0","method":"echo")")) << lines[3];
}

TEST(Supervisor, RequestsWaitingForRoomInTheInputEndWithTheEngine) {
  struct Case {
    const char* name;
    bool heir;
  };
  const Case cases[] = {
      {"the input breaks when the engine ends", false},
      // Only the exit tells: the writer stays stuck on the full pipe.
      {"a child of the engine keeps its input open", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path release = fs::temp_directory_path() /
                             ("fake-engine-release-" + std::to_string(::getpid()) + (c.heir ? "-heir" : "-alone"));
    fs::remove(release);
    auto config = fast_config();
    config.stdin_queue_capacity = 1;
    // Far beyond the wait for "held": the requests must end with the engine, not by their limit.
    config.request_timeout = 60s;
    config.restart_delay_initial = 2s;
    SupervisorHarness harness;
    ASSERT_TRUE(harness.start(config));

    json::object hold{{"until", release.string()}, {"heir", c.heir}};
    auto held = harness.call_async("hold", json::value(hold));
    // A line longer than the pipe keeps the writer busy, the next one fills
    // the queue, and the last one waits for room.
    auto writing = harness.call_async("echo", json::string(std::string(1 << 20, 'x')));
    auto queued = harness.call_async("echo", json::value(1));
    auto waiting = harness.call_async("echo", json::value(2));
    ASSERT_EQ(harness.events().wait_for("held", 1, 30s).size(), 1u) << "the engine's input never filled";
    std::ofstream(release).put('\n');

    const std::string exited = R"(rejected {"code":"ENGINE_UNAVAILABLE","message":"Engine process exited"})";
    EXPECT_EQ(text_of(waiting.get()), exited);
    EXPECT_EQ(text_of(queued.get()), exited);
    EXPECT_EQ(text_of(writing.get()), exited);
    EXPECT_EQ(text_of(held.get()), exited);
    fs::remove(release);
  }
}

TEST(Supervisor, RestartDelaysDoubleInACrashLoopAndResetAfterAStableRun) {
  using ms = std::chrono::milliseconds;
  struct Case {
    const char* exit_after_ms;
    ms stable_uptime;
    ms delay_max;
    std::vector<ms> expected_gaps;  // between restarts: the instance's run plus the delay
    ms last_gap_without;            // the last gap without the cap or the reset
  };
  const Case cases[] = {
      // Delays 100, 200, 400, then the cap; without it they would go on doubling.
      {"0", 60000ms, 400ms, {200ms, 400ms, 400ms, 400ms, 400ms, 400ms, 400ms}, 12800ms},
      // Every run counts as stable: 250 + 50; without the reset the delays
      // would double up to the 10 s cap.
      {"250", 200ms, 10000ms, {300ms, 300ms, 300ms, 300ms, 300ms, 300ms, 300ms}, 10250ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exit_after_ms);
    RecordFile starts;
    auto config = fast_config();
    config.handshake_timeout = 100ms;
    config.stable_uptime = c.stable_uptime;
    config.restart_delay_max = c.delay_max;
    SupervisorHarness harness;
    harness.set_env("FAKE_ENGINE_EXIT_AFTER_MS", c.exit_after_ms);
    harness.set_env("FAKE_ENGINE_STARTS", starts.path());
    ASSERT_TRUE(harness.start(config));
    const auto restarts = harness.events().wait_for("engine:restarted", c.expected_gaps.size() + 1, 60s);
    ASSERT_EQ(restarts.size(), c.expected_gaps.size() + 1);
    // Each instance's own start time, the first one's before the restarts'
    // (the last may write its own after the event): a loaded machine can
    // only make a gap longer.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (starts.lines().size() < c.expected_gaps.size() + 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(10ms);
    std::vector<std::chrono::nanoseconds> started;
    for (const auto& line : starts.lines()) started.emplace_back(std::stoll(line));
    ASSERT_GE(started.size(), c.expected_gaps.size() + 2);
    for (std::size_t i = 0; i < c.expected_gaps.size(); ++i) {
      EXPECT_GE(started[i + 2] - started[i + 1], c.expected_gaps[i]) << "gap " << i;
    }
    // Capped or reset, the last gap is over long before the delay it would
    // otherwise have waited.
    const auto last = c.expected_gaps.size();
    EXPECT_LT(started[last + 1] - started[last], c.last_gap_without);
  }
}

TEST(Supervisor, FailedRespawnIsRetried) {
  const fs::path copy = fs::temp_directory_path() / ("fake-engine-copy-" + std::to_string(::getpid()));
  fs::copy_file(FAKE_ENGINE_PATH, copy, fs::copy_options::overwrite_existing);
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start(fast_config(), copy.string()));
  take_log_lines();
  fs::rename(copy, copy.string() + ".away");
  harness.call_async("exit");
  const auto log = wait_for_log(
      [](const auto& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                 return l.starts_with("warning Failed to restart engine: Failed to spawn engine binary at \"");
               }) >= 2;
      },
      60s);
  fs::rename(copy.string() + ".away", copy);
  EXPECT_EQ(harness.events().wait_for("engine:restarted", 1, 60s).size(), 1u);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.starts_with("warning Engine process terminated: exit status: 0");
  }));
  EXPECT_EQ(text_of(harness.call("echo", json::parse("1"))), "resolved 1");
  fs::remove(copy);
}

TEST(Supervisor, ShutdownLetsTheEngineEndOnEndOfInput) {
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start());
  take_log_lines();
  harness.supervisor().async_shutdown(2s, asio::use_future).get();
  const auto log = take_log_lines();
  EXPECT_TRUE(contains_line(log, "warning Engine process terminated: exit status: 0"));
  EXPECT_TRUE(harness.events().all().empty());
  EXPECT_EQ(text_of(harness.call("echo")), "rejected Engine process is not running");
}

// The input queue, without an engine.
class StdinQueueTest : public ::testing::Test {
 protected:
  template <class T>
  T run(supervisor::Task<T> task) {
    return asio::co_spawn(strand_, std::move(task), asio::use_future).get();
  }
  SupervisorHarness harness_;
  supervisor::Strand strand_ = asio::make_strand(harness_.io().get_executor());
};

TEST_F(StdinQueueTest, FullQueueWaitCountsAgainstTheDeadline) {
  using Push = supervisor::StdinQueue::PushResult;
  auto queue = std::make_shared<supervisor::StdinQueue>(strand_, 2);
  supervisor::StdinSender sender(queue);
  const auto soon = [] { return std::chrono::steady_clock::now() + 100ms; };
  EXPECT_EQ(run(sender.async_push("a", soon())), Push::queued);
  EXPECT_EQ(run(sender.async_push("b", soon())), Push::queued);
  EXPECT_EQ(run(sender.async_push("c", soon())), Push::timed_out);

  // A waiting push gets the room a pop makes.
  auto waiting =
      asio::co_spawn(strand_, sender.async_push("d", std::chrono::steady_clock::now() + 20s), asio::use_future);
  EXPECT_EQ(run(queue->async_pop()), "a");
  EXPECT_EQ(waiting.get(), Push::queued);
  EXPECT_EQ(run(queue->async_pop()), "b");
  EXPECT_EQ(run(queue->async_pop()), "d");
}

TEST_F(StdinQueueTest, WriterEndFailsPushesAndLastSenderEndsTheWriterAfterDraining) {
  using Push = supervisor::StdinQueue::PushResult;
  auto queue = std::make_shared<supervisor::StdinQueue>(strand_, 4);
  {
    supervisor::StdinSender sender(queue);
    supervisor::StdinSender copy = sender;  // NOLINT(performance-unnecessary-copy-initialization): a second sender
    run(sender.async_push("a", std::chrono::steady_clock::now() + 20s));
  }
  EXPECT_EQ(run(queue->async_pop()), "a");
  EXPECT_EQ(run(queue->async_pop()), std::nullopt);

  auto other = std::make_shared<supervisor::StdinQueue>(strand_, 1);
  supervisor::StdinSender sender(other);
  run(sender.async_push("x", std::chrono::steady_clock::now() + 20s));
  auto waiting =
      asio::co_spawn(strand_, sender.async_push("y", std::chrono::steady_clock::now() + 20s), asio::use_future);
  std::this_thread::sleep_for(20ms);
  asio::co_spawn(
      strand_,
      [other]() -> supervisor::Task<void> {
        other->close_for_senders();
        co_return;
      },
      asio::use_future)
      .get();
  EXPECT_EQ(waiting.get(), Push::closed);
  EXPECT_EQ(run(sender.async_push("z", std::chrono::steady_clock::now() + 20s)), Push::closed);
}

}  // namespace
}  // namespace lumavane::testing
