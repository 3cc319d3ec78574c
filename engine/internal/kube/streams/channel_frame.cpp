#include "kube/streams/channel_frame.hpp"

namespace lumavane::kube {

std::string_view protocol_name(ChannelProtocol p) {
  return p == ChannelProtocol::v5 ? kChannelProtocolV5 : kChannelProtocolV4;
}

std::optional<ChannelProtocol> parse_channel_protocol(std::string_view name) {
  if (name == kChannelProtocolV5) return ChannelProtocol::v5;
  if (name == kChannelProtocolV4) return ChannelProtocol::v4;
  return std::nullopt;
}

std::string protocol_offer(const std::vector<ChannelProtocol>& protocols) {
  std::string out;
  for (auto p : protocols) {
    if (!out.empty()) out += ", ";
    out += protocol_name(p);
  }
  return out;
}

bool supports_channel_close(ChannelProtocol p) { return p == ChannelProtocol::v5; }

std::optional<ChannelFrame> decode_channel_frame(std::string_view message) {
  if (message.empty()) return std::nullopt;
  return ChannelFrame{static_cast<std::uint8_t>(message.front()), message.substr(1)};
}

std::string encode_channel_frame(std::uint8_t channel, std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + 1);
  out.push_back(static_cast<char>(channel));
  out.append(payload);
  return out;
}

std::string encode_close_channel(std::uint8_t channel) {
  return std::string{static_cast<char>(kCloseChannelSignal), static_cast<char>(channel)};
}

std::string encode_terminal_size(TerminalSize size) {
  return "{\"Width\":" + std::to_string(size.width) + ",\"Height\":" + std::to_string(size.height) + "}";
}

}  // namespace lumavane::kube
