#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "stream/log_batcher.hpp"
#include "stream/resize_message.hpp"
#include "stream/sse_framing.hpp"
#include "stream/terminal_shells.hpp"
#include "stream/terminal_texts.hpp"

namespace lumavane::stream {
namespace {

using Shells = std::vector<std::string>;

TEST(TerminalShells, RequestedShellFirstThenTheOtherDefaults) {
  struct Case {
    std::string requested;
    Shells candidates;
  };
  const Case cases[] = {
      {"auto", {"/bin/sh", "/bin/bash", "/bin/ash", "sh", "bash"}},
      {"", {"/bin/sh", "/bin/bash", "/bin/ash", "sh", "bash"}},
      {"zsh", {"zsh", "/bin/sh", "/bin/bash", "/bin/ash", "sh", "bash"}},
      {"/bin/bash", {"/bin/bash", "/bin/sh", "/bin/ash", "sh", "bash"}},
      {"AUTO", {"AUTO", "/bin/sh", "/bin/bash", "/bin/ash", "sh", "bash"}},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_shell_candidates(c.requested), c.candidates) << c.requested;
}

TEST(ResizeMessage, OnlyAWholeResizeObjectWithSixteenBitSizesResizes) {
  struct Case {
    const char* message;
    std::optional<TerminalSize> size;
  };
  const Case cases[] = {
      {R"({"type":"resize","cols":120,"rows":40})", TerminalSize{120, 40}},
      {R"({"TYPE":"resize","Cols":80,"rows":24,"extra":true})", TerminalSize{80, 24}},
      {R"({"type":"resize"})", TerminalSize{0, 0}},
      {R"({"type":"resize","cols":65535,"rows":1})", TerminalSize{65535, 1}},
      {R"({"type":"resize","cols":70000,"rows":40})", std::nullopt},
      {R"({"type":"resize","cols":-1,"rows":40})", std::nullopt},
      {R"({"type":"resize","cols":"80","rows":40})", std::nullopt},
      {R"({"type":"Resize","cols":80,"rows":40})", std::nullopt},
      {R"({"type":"other"})", std::nullopt},
      {R"({"type":"resize","cols":80)", std::nullopt},
      {R"( {"type":"resize","cols":80,"rows":40})", std::nullopt},
      {"ls -l\r", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_resize_message(c.message), c.size) << c.message;
}

TEST(TerminalTexts, StatusTextsAreColouredLinesByteForByte) {
  EXPECT_EQ(connect_failed_text("no context"),
            "\r\n\x1b[31m[Lumavane] Failed to connect to cluster: no context\x1b[0m\r\n");
  EXPECT_EQ(trying_shell_text("/bin/bash"), "\r\n\x1b[36m[Lumavane] Trying alternative shell: /bin/bash...\x1b[0m\r\n");
  EXPECT_EQ(session_closed_text(), "\r\n\x1b[32mSession closed.\x1b[0m\r\n");
  EXPECT_EQ(session_terminated_text("boom"), "\r\n\x1b[33mSession terminated: boom\x1b[0m\r\n");
  EXPECT_EQ(distroless_detected_event(), R"({"__lumavane_event":"distroless_detected"})");
}

TEST(TerminalTexts, NoShellHelpHasElevenLinesWithItsPlaceholders) {
  const std::string help = no_shell_help_text("app", "shop", "web-1");
  EXPECT_EQ(help,
            "\r\n"
            "\x1b[1;31m[Lumavane] No interactive shell found in container (app).\x1b[0m\r\n"
            "\x1b[33m\u2139 Distroless or Minimal Container Image Detected:\x1b[0m\r\n"
            "  Container 'app' has no /bin/sh, /bin/bash, or /bin/ash installed.\r\n"
            "  Distroless, scratch and minimal images ship without shells, for security.\r\n"
            "\r\n"
            "\x1b[36mRecommended Actions:\x1b[0m\r\n"
            "  \u2022 Switch to the \x1b[1mCommand Runner\x1b[0m tab above to execute binaries directly.\r\n"
            "  \u2022 Launch an ephemeral debug container:\r\n"
            "      \x1b[32mkubectl debug -it -n shop web-1 --image=busybox --target=app\x1b[0m\r\n"
            "  \u2022 View runtime stdout/stderr logs in the \x1b[1mPod Logs\x1b[0m modal.\r\n"
            "\r\n");
  std::size_t lines = 0;
  for (std::size_t at = 2; (at = help.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 11u);
}

TEST(LogBatcher, FlushesAtThirtyTwoLinesOrTwentyFiveMillisecondsAfterTheFirst) {
  using namespace std::chrono_literals;
  const auto t0 = LogBatcher::Clock::time_point{} + 1s;
  LogBatcher batch;
  EXPECT_FALSE(batch.flush_due());
  for (int i = 0; i < 31; ++i) EXPECT_FALSE(batch.add("l", t0 + 1ms)) << i;
  EXPECT_TRUE(batch.add("l", t0 + 2ms));
  EXPECT_EQ(batch.take().size(), 32u);
  EXPECT_TRUE(batch.empty());

  // A few lines then silence: the timer is due 25 ms after the first of them.
  EXPECT_FALSE(batch.add("a", t0 + 10ms));
  EXPECT_FALSE(batch.add("b", t0 + 20ms));
  ASSERT_TRUE(batch.flush_due());
  EXPECT_EQ(*batch.flush_due(), t0 + 35ms);
  // A line arriving after that point goes out at once with the others.
  EXPECT_TRUE(batch.add("c", t0 + 36ms));
  EXPECT_EQ(batch.take(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LogLineEvent, EveryLineIsOneDataLineThatDecodesBackToItself) {
  const std::string lines[] = {
      "",
      "plain text",
      "say \"hi\"",
      "C:\\path\\to",
      "tab\there",
      std::string("nul\0inside", 10),
      "bell\x07 esc\x1b[0m del\x7f",
      "carriage\rreturn",
      "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x9a\x80",
      "</script> & <b>",
  };
  for (const auto& line : lines) {
    std::string event;
    append_log_line_event(event, line);
    ASSERT_TRUE(event.starts_with("data: ")) << line;
    ASSERT_TRUE(event.ends_with("\n\n")) << line;
    const auto json = event.substr(6, event.size() - 8);
    EXPECT_EQ(json.find_first_of("\r\n"), std::string::npos) << line;
    boost::json::error_code ec;
    auto decoded = boost::json::parse(json, ec);
    ASSERT_FALSE(ec) << json;
    ASSERT_TRUE(decoded.is_string()) << json;
    EXPECT_EQ(std::string(decoded.as_string()), line) << json;
  }
  std::string two;
  append_log_line_event(two, "a");
  append_log_line_event(two, "b");
  EXPECT_EQ(two, "data: \"a\"\n\ndata: \"b\"\n\n");
}

}  // namespace
}  // namespace lumavane::stream
