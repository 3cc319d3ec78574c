#pragma once
// The messages of one forwarded port over v4.channel.k8s.io: channel 0
// carries the connection's bytes both ways, channel 1 the server's error
// text. The server starts each channel with the port number (two bytes,
// little-endian), which tells us nothing we did not ask for and is dropped.
// Plain state machine over received messages.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "errors/result.hpp"

namespace lumavane::kube {

inline constexpr std::uint8_t kPortForwardDataChannel = 0;
inline constexpr std::uint8_t kPortForwardErrorChannel = 1;

struct PortForwardPiece {
  enum class Kind {
    nothing,     // a message that held only (part of) a port prefix, or was empty
    data,        // bytes from the pod's port
    error_text,  // part of the server's error text
  };
  Kind kind = Kind::nothing;
  std::string_view bytes;  // a view into the message given to feed()
};

class PortForwardDemux {
 public:
  // One received message; fails for a channel other than 0 and 1.
  Result<PortForwardPiece> feed(std::string_view message);

 private:
  std::array<std::size_t, 2> prefix_left_{2, 2};
};

}  // namespace lumavane::kube
