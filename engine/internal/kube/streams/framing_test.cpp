// The sans-io parts of the container streams: channel frames, terminal
// sizes, port-forward demultiplexing, log line splitting and request targets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kube/streams/channel_frame.hpp"
#include "kube/streams/line_framer.hpp"
#include "kube/streams/port_forward_framing.hpp"
#include "kube/streams/stream_requests.hpp"
#include "kube/streams/streams_errc.hpp"

namespace lumavane::kube {
namespace {

using namespace std::string_literals;

// Checks both directions against the same bytes: the channel number is the first byte and the
// payload follows untouched, including zero bytes, 0xff and line ends. The s suffix on the
// literals matters, because a plain C string would stop at the first zero byte.
TEST(ChannelFrame, EncodesChannelByteThenPayload) {
  struct Case {
    std::uint8_t channel;
    std::string payload;
    std::string wire;
  };
  const std::vector<Case> cases = {
      {0, "ls -l\n", "\x00ls -l\n"s},
      {4, R"({"Width":80,"Height":24})", "\x04{\"Width\":80,\"Height\":24}"s},
      {1, "", "\x01"s},
      {255, "\x00"s, "\xff\x00"s},
      {2, "\x00\xff\r\n"s, "\x02\x00\xff\r\n"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_channel_frame(c.channel, c.payload), c.wire);
    auto back = decode_channel_frame(c.wire);
    // A frame of the channel byte alone still decodes, to an empty payload.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->channel, c.channel);
    EXPECT_EQ(back->payload, c.payload);
  }
  // An empty message has no channel byte, so there is no frame to return.
  EXPECT_FALSE(decode_channel_frame("").has_value());
}

// The signal is an ordinary frame on channel 255 whose payload is the channel to close, so closing
// channel 0 gives the same bytes as the 255 row in the test above.
TEST(ChannelFrame, CloseSignalNamesTheChannel) {
  EXPECT_EQ(encode_close_channel(0), "\xff\x00"s);
  EXPECT_EQ(encode_close_channel(2), "\xff\x02"s);
}

// The comparison is byte for byte, so the capitals, the order and the lack of spaces are all
// fixed. A size of 0 by 0 is written out rather than left out.
TEST(ChannelFrame, TerminalSizeUsesTheServersMemberNames) {
  EXPECT_EQ(encode_terminal_size({120, 40}), R"({"Width":120,"Height":40})");
  EXPECT_EQ(encode_terminal_size({0, 0}), R"({"Width":0,"Height":0})");
  EXPECT_EQ(encode_terminal_size({65535, 1}), R"({"Width":65535,"Height":1})");
}

// The offer keeps the caller's order, which is how preference is expressed. Parsing accepts the
// exact names only: another case, a leading space or the base64 variant gives no protocol.
TEST(ChannelFrame, ProtocolsOfferedInOrderAndParsedExactly) {
  EXPECT_EQ(protocol_offer({ChannelProtocol::v5, ChannelProtocol::v4}), "v5.channel.k8s.io, v4.channel.k8s.io");
  EXPECT_EQ(parse_channel_protocol("v5.channel.k8s.io"), ChannelProtocol::v5);
  EXPECT_EQ(parse_channel_protocol("v4.channel.k8s.io"), ChannelProtocol::v4);
  for (const char* other :
       {"", "channel.k8s.io", "v4.base64.channel.k8s.io", "V5.channel.k8s.io", " v5.channel.k8s.io"}) {
    EXPECT_FALSE(parse_channel_protocol(other).has_value()) << other;
  }
  // ExecSession relies on this difference to decide whether the input can be ended alone.
  EXPECT_TRUE(supports_channel_close(ChannelProtocol::v5));
  EXPECT_FALSE(supports_channel_close(ChannelProtocol::v4));
}

// What the server sends for one forwarded port, message by message, and what
// the connection gets from it.
TEST(PortForwardDemux, DropsEachChannelsPortPrefixOnce) {
  using Kind = PortForwardPiece::Kind;
  struct Step {
    std::string message;
    Kind kind;
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Each channel starts with the port as two bytes, low byte first: 0x90 0x1f is 0x1f90, or 8080,
  // and 0x50 0x00 is 80. Only the first two bytes per channel are dropped, so the same pair sent
  // again is data. Some literals are split because a hex escape would otherwise swallow following
  // letters such as "abc" or the "e" of "error".
  const std::vector<Case> cases = {
      {"prefixes alone, then data",
       {{"\x00\x90\x1f"s, Kind::nothing, ""},
        {"\x01\x90\x1f"s, Kind::nothing, ""},
        {"\x00hello"s, Kind::data, "hello"},
        {"\x00\x90\x1f"s, Kind::data, "\x90\x1f"s}}},
      {"prefix and data in one message", {{"\x00\x50\x00GET /"s, Kind::data, "GET /"}}},
      {"prefix split over two messages",
       {{"\x00\x50"s, Kind::nothing, ""},
        {"\x00\x00"
         "abc"s,
         Kind::data, "abc"}}},
      {"error text after its own prefix",
       {{"\x00\x50\x00"s, Kind::nothing, ""},
        {"\x01\x50\x00"
         "error forwarding port 80"s,
         Kind::error_text, "error forwarding port 80"}}},
      {"data before the error channel's prefix",
       {{"\x00\x50\x00"
         "x"s,
         Kind::data, "x"},
        {"\x01\x50\x00"s, Kind::nothing, ""},
        {"\x01oops"s, Kind::error_text, "oops"}}},
      {"empty message and channel byte only",
       {{"", Kind::nothing, ""}, {"\x00"s, Kind::nothing, ""}, {"\x00\x01\x02z"s, Kind::data, "z"}}},
  };
  for (const auto& c : cases) {
    // A fresh demultiplexer per case, since it remembers how much of each channel's prefix has
    // gone by; the steps of one case share it on purpose.
    PortForwardDemux demux;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      auto piece = demux.feed(c.steps[i].message);
      ASSERT_TRUE(piece.ok()) << c.name << " step " << i << ": " << piece.error().text();
      EXPECT_EQ(piece->kind, c.steps[i].kind) << c.name << " step " << i;
      EXPECT_EQ(std::string(piece->bytes), c.steps[i].bytes) << c.name << " step " << i;
    }
  }
}

// Channel 2 is neither data nor error text here, and a well-formed port prefix after it does not
// help.
TEST(PortForwardDemux, UnknownChannelIsMalformed) {
  PortForwardDemux demux;
  auto piece = demux.feed("\x02\x50\x00"s);
  ASSERT_FALSE(piece.ok());
  EXPECT_TRUE(piece.error().is(StreamErrc::malformed_frame));
}

// Feeds `chunks` one after another and collects every line, then the rest.
std::vector<std::string> split(const std::vector<std::string>& chunks, std::size_t max_line, std::string* failure) {
  LineFramer framer(max_line);
  std::vector<std::string> lines;
  for (const auto& chunk : chunks) {
    framer.feed(chunk);
    // One chunk may complete several lines, so lines are drained until none is ready before more
    // is fed.
    for (;;) {
      auto line = framer.next();
      if (!line) {
        *failure = line.error().text();
        // Stops without asking for the rest, so the caller sees just the lines completed before
        // the failure.
        return lines;
      }
      if (!*line) break;
      lines.emplace_back(**line);
    }
  }
  // Text after the last line feed counts as a line only once the input is over.
  if (auto last = framer.rest()) lines.emplace_back(*last);
  return lines;
}

// The result must depend on the bytes alone, not on where they were cut. The case with CR and LF
// in different chunks needs the framer to hold back the decision about "x\r" until the next byte
// arrives.
TEST(LineFramer, SplitsAtLineFeedsWhateverTheChunks) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"whole lines", {"a\nb\n"}, {"a", "b"}},
      {"carriage return before the feed removed", {"a\r\nb\r\n"}, {"a", "b"}},
      {"carriage return elsewhere kept", {"a\rb\n\r\n"}, {"a\rb", ""}},
      {"line split over chunks", {"hel", "lo wor", "ld\n"}, {"hello world"}},
      {"CR and LF in different chunks", {"x\r", "\ny\n"}, {"x", "y"}},
      {"empty lines", {"\n\n\n"}, {"", "", ""}},
      {"last line without a feed", {"a\nlast"}, {"a", "last"}},
      {"nothing", {}, {}},
      {"quotes and backslashes untouched", {"say \"hi\" \\n\n"}, {"say \"hi\" \\n"}},
  };
  // The limit of 1024 is far above these lines, so that no case can fail for length.
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_EQ(split(c.chunks, 1024, &failure), c.lines) << c.name;
    EXPECT_EQ(failure, "") << c.name;
  }
}

// The limit counts the line without its ending. With a limit of 8, eight bytes and a CR are 9
// bytes held but not yet too long, as a line feed may follow; eight bytes and "yz" are over at
// once, without waiting for a line feed.
TEST(LineFramer, LineLongerThanTheLimitFailsAfterTheLinesBeforeIt) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines_before;
    bool fails;
  };
  const std::string eight(8, 'x');
  const std::vector<Case> cases = {
      {"exactly the limit", {eight + "\n"}, {eight}, false},
      {"exactly the limit with CR", {eight + "\r", "\n"}, {eight}, false},
      {"one more, whole", {"ok\n" + eight + "y\n"}, {"ok"}, true},
      {"one more, still arriving", {"ok\n", eight + "yz"}, {"ok"}, true},
      {"limit plus CR not yet followed by LF is not over", {eight + "\r"}, {eight}, false},
  };
  for (const auto& c : cases) {
    std::string failure;
    // In the last case the line comes from rest(), which drops the trailing CR as well.
    auto lines = split(c.chunks, 8, &failure);
    if (c.fails) {
      EXPECT_EQ(lines, c.lines_before) << c.name;
      EXPECT_NE(failure.find("longer than 8 bytes"), std::string::npos) << c.name << ": " << failure;
    } else {
      EXPECT_EQ(failure, "") << c.name;
      EXPECT_EQ(lines, c.lines_before) << c.name;
    }
  }
}

// Drives the other way in, where the caller writes straight into the framer's buffer: prepare for
// room, fill it, commit the count, then drain the lines.
TEST(LineFramer, ReadsIntoItsOwnBufferAndReusesIt) {
  LineFramer framer(64);
  std::string all;
  for (int i = 0; i < 10000; ++i) all += "line " + std::to_string(i) + "\n";
  std::size_t at = 0;
  int seen = 0;
  while (at < all.size()) {
    auto room = framer.prepare(100);
    // Takes at most 37 bytes a round so that chunks end inside lines: the first five lines are 7
    // bytes each, or 35, so the first chunk also holds two bytes of the sixth. The other bounds
    // keep the copy inside the room given and the text that is left.
    std::size_t n = std::min<std::size_t>(std::min<std::size_t>(room.size(), 37), all.size() - at);
    std::memcpy(room.data(), all.data() + at, n);
    framer.commit(n);
    at += n;
    for (;;) {
      auto line = framer.next();
      ASSERT_TRUE(line.ok());
      if (!*line) break;
      // The running number shows that no line is lost, repeated or out of order across the chunks.
      EXPECT_EQ(**line, "line " + std::to_string(seen));
      ++seen;
    }
  }
  EXPECT_EQ(seen, 10000);
  // The text ends with a line feed, so nothing may be left over.
  EXPECT_FALSE(framer.rest().has_value());
}

// Targets are compared whole, so the order of the parameters is fixed too. Each command argument
// becomes its own command parameter, in order, and characters such as & and = are escaped so that
// they cannot split the query.
TEST(StreamRequests, TargetsCarryTheOptionsTheServerReads) {
  ExecRequest exec;
  exec.ns = "team-a";
  exec.pod = "web-0";
  exec.container = "app";
  exec.command = {"sh", "-c", "echo a&b=c; exit 3"};
  auto target = exec_target(exec);
  ASSERT_TRUE(target.ok()) << target.error().text();
  EXPECT_EQ(*target,
            "/api/v1/namespaces/team-a/pods/web-0/exec?command=sh&command=-c&command=echo%20a%26b%3Dc%3B%20exit%203"
            "&container=app&stdout=true&stderr=true");

  exec.input = true;
  // With a terminal, stderr=true is therefore left out of the target although error output was not
  // switched off.
  exec.tty = true;  // standard error is part of the terminal's output
  // An empty container name drops the parameter instead of sending it blank.
  exec.container.clear();
  exec.command = {"/bin/sh"};
  EXPECT_EQ(*exec_target(exec),
            "/api/v1/namespaces/team-a/pods/web-0/exec?command=%2Fbin%2Fsh&stdin=true&stdout=true&tty=true");

  AttachRequest attach;
  attach.ns = "default";
  attach.pod = "demo";
  attach.output = true;
  // Switched off explicitly, and the parameter then disappears rather than being sent as false.
  attach.error_output = false;
  EXPECT_EQ(*attach_target(attach), "/api/v1/namespaces/default/pods/demo/attach?stdout=true");

  EXPECT_EQ(*port_forward_target("default", "demo", 8080),
            "/api/v1/namespaces/default/pods/demo/portforward?ports=8080");
}

// Names become path segments: "../secrets" would climb out of the pods path, "a/b" would add a
// segment, and an empty name would leave one blank. Each is refused with an error before any
// target exists.
TEST(StreamRequests, NamesThatWouldChangeThePathAreRefused) {
  ExecRequest exec;
  exec.ns = "default";
  exec.pod = "../secrets";
  exec.command = {"ls"};
  EXPECT_FALSE(exec_target(exec).ok());
  EXPECT_FALSE(port_forward_target("a/b", "demo", 80).ok());
  EXPECT_FALSE(port_forward_target("default", "", 80).ok());
}

// Unset options leave no trace in the query, and the names come out in alphabetical order whatever
// the order they were set in.
TEST(StreamRequests, LogQueryNamesOnlyWhatIsSet) {
  struct Case {
    LogOptions options;
    std::string query;
  };
  LogOptions all;
  all.container = "side car";
  all.tail_lines = 500;
  all.since_seconds = 60;
  all.timestamps = true;
  all.previous = true;
  all.follow = true;
  LogOptions zero_tail;
  // Zero lines is a real request and differs from no limit, so it must appear in the query.
  zero_tail.tail_lines = 0;
  const std::vector<Case> cases = {
      {LogOptions{}, ""},
      {all, "?container=side%20car&follow=true&previous=true&sinceSeconds=60&tailLines=500&timestamps=true"},
      {zero_tail, "?tailLines=0"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_query(c.options).encoded(), c.query);
  EXPECT_EQ(*build_path(log_path("default", "demo")), "/api/v1/namespaces/default/pods/demo/log");
}

}  // namespace
}  // namespace lumavane::kube
