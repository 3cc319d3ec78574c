#pragma once
// The framing of the Kubernetes channel protocols over WebSocket
// (v4.channel.k8s.io, v5.channel.k8s.io): every binary message starts with
// one byte naming its channel, the rest is that channel's bytes. v5 adds one
// message, [255, channel], that ends one channel (so a command sees the end
// of its input). Plain functions over bytes; the WebSocket is elsewhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumavane::kube {

enum class ChannelProtocol { v4, v5 };

inline constexpr std::string_view kChannelProtocolV5 = "v5.channel.k8s.io";
inline constexpr std::string_view kChannelProtocolV4 = "v4.channel.k8s.io";

std::string_view protocol_name(ChannelProtocol p);
// The protocol a server chose (its Sec-WebSocket-Protocol answer), or none.
std::optional<ChannelProtocol> parse_channel_protocol(std::string_view name);
// The Sec-WebSocket-Protocol offer, most preferred first: "v5.channel.k8s.io, v4.channel.k8s.io".
std::string protocol_offer(const std::vector<ChannelProtocol>& protocols);
bool supports_channel_close(ChannelProtocol p);

// Channels of exec and attach.
enum class ExecChannel : std::uint8_t {
  input = 0,         // standard input, client to server
  output = 1,        // standard output (and everything, with a terminal)
  error_output = 2,  // standard error
  status = 3,        // the command's end, a Status object
  resize = 4,        // terminal sizes, client to server
};

inline constexpr std::uint8_t kCloseChannelSignal = 255;

struct ChannelFrame {
  std::uint8_t channel = 0;
  std::string_view payload;
};

// One received message. An empty message carries no channel and nothing
// else; servers may send it, and it is skipped (none).
std::optional<ChannelFrame> decode_channel_frame(std::string_view message);
std::string encode_channel_frame(std::uint8_t channel, std::string_view payload);
// The v5 message that ends `channel`.
std::string encode_close_channel(std::uint8_t channel);

struct TerminalSize {
  std::uint16_t width = 0;   // columns
  std::uint16_t height = 0;  // rows
};

// The resize channel's payload: {"Width":120,"Height":40}.
std::string encode_terminal_size(TerminalSize size);

}  // namespace lumavane::kube
