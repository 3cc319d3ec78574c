/*
 * Sorts port-forward messages by their leading channel byte and strips the port prefix that opens
 * each channel. The only state is how many prefix bytes each channel still owes.
 */
#include "kube/streams/port_forward_framing.hpp"

#include <string>

#include "kube/streams/streams_errc.hpp"

namespace lumavane::kube {

Result<PortForwardPiece> PortForwardDemux::feed(std::string_view message) {
  if (message.empty()) return PortForwardPiece{};
  auto channel = static_cast<std::uint8_t>(message.front());
  if (channel != kPortForwardDataChannel && channel != kPortForwardErrorChannel) {
    return Error::from_code(StreamErrc::malformed_frame,
                            "port-forward message on unknown channel " + std::to_string(channel));
  }
  std::string_view rest = message.substr(1);
  auto& prefix = prefix_left_[channel];
  // The prefix may in principle arrive split over messages.
  std::size_t skip = std::min(prefix, rest.size());
  // A first message with one byte after the channel leaves 1 owed and yields nothing; the next
  // message on that channel loses one more byte.
  prefix -= skip;
  rest.remove_prefix(skip);
  if (rest.empty()) return PortForwardPiece{};
  return PortForwardPiece{
      channel == kPortForwardDataChannel ? PortForwardPiece::Kind::data : PortForwardPiece::Kind::error_text, rest};
}

}  // namespace lumavane::kube
