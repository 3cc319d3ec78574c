#pragma once
// One command run to its end: its output and error output collected in
// memory and how it ended, all under the caller's call context. The same
// session as interactive use, without a terminal unless asked for.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/streams/exec_session.hpp"

namespace lumavane::kube {

struct ExecResult {
  std::string output;
  std::string error_output;
  // How the command ended. When the stream failed on the way (deadline,
  // cancellation, lost connection) `status.error` is that failure, and the
  // output read until then is kept.
  ExitStatus status;
};

// Fails only when the command could not be started: the connection, the
// upgrade (the server's Status kept, e.g. not found or forbidden), the
// request itself. `input`, when not empty, is written to standard input,
// which is then closed (v5; under v4 it stays open until the stream ends).
boost::asio::awaitable<Result<ExecResult>> async_exec_collect(CallContext ctx, StreamClient& client,
                                                              ExecRequest request, std::string input);

}  // namespace lumavane::kube
