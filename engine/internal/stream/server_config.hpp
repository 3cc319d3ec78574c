#pragma once
// Settings of the stream server; the defaults are the engine's.

#include <chrono>
#include <cstddef>

namespace lumavane::stream {

struct StreamServerConfig {
  using Duration = std::chrono::steady_clock::duration;

  // Between two heartbeat comments on an open notification stream.
  Duration heartbeat_interval = std::chrono::seconds(15);
  // Messages one notification stream may have waiting; more are dropped.
  std::size_t queue_capacity = 256;
  // Reading one request, its header and any body; also bounds how long an
  // idle keep-alive connection waits for its next request.
  Duration request_read_limit = std::chrono::seconds(10);
  // How long Stop waits for running streams before it closes them.
  Duration stop_limit = std::chrono::seconds(2);
  // Opening a container's log, up to the API server's answer; the log itself
  // then lasts as long as the client reads it.
  Duration log_open_limit = std::chrono::seconds(30);
};

}  // namespace lumavane::stream
