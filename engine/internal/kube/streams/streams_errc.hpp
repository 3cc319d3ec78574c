#pragma once
// Failures of the container streams (exec, attach, port-forward, logs) that
// are neither an answer of the API server (those carry an ApiStatus) nor the
// transport's (connection, TLS) nor a deadline or cancellation.

#include <system_error>

#include "errors/error.hpp"

namespace lumavane::kube {

enum class StreamErrc {
  // The server accepted the WebSocket upgrade but chose none of the offered
  // sub-protocols, so the framing of its messages is unknown.
  protocol_not_negotiated = 1,
  // A message broke the channel framing: a channel this stream does not
  // have, or a port-forward channel shorter than its port prefix.
  malformed_frame,
  // The status channel held something other than a Status object.
  malformed_status,
  // The stream ended before the command's status arrived (the connection
  // was closed under a running command).
  no_exit_status,
  // The negotiated protocol (v4) has no message that ends one channel, so
  // standard input cannot be closed on its own.
  close_unsupported,
  // The pod side of a forwarded connection failed; the text is the
  // server's, from the error channel.
  port_forward_failed,
  // A log line longer than the stream's limit.
  line_too_long,
};

const std::error_category& stream_category();
std::error_code make_error_code(StreamErrc e);

}  // namespace lumavane::kube

template <>
struct std::is_error_code_enum<lumavane::kube::StreamErrc> : std::true_type {};
