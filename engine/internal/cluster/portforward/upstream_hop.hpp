#pragma once
// The upstream hop of a forward: a listener on 127.0.0.1 (a port the system
// chooses) whose every connection gets its own port-forward stream to the
// pod's port.

#include <cstdint>
#include <functional>

namespace lumavane::cluster::portforward {

struct PodForward {
  std::uint16_t local_port = 0;
  // Closes the listener and its connections; later calls do nothing.
  std::function<void()> stop;
  // Connections whose stream reached the pod (the server let it open).
  std::function<std::int64_t()> connections_opened;
};

}  // namespace lumavane::cluster::portforward
