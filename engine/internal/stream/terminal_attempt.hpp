#pragma once
// One shell run in a container for a terminal: output to the client, the
// client's input and sizes to the shell, until the shell ends or its stream
// fails.

#include <optional>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/error.hpp"
#include "kube/streams/stream_client.hpp"
#include "kube/streams/stream_requests.hpp"
#include "stream/terminal_io.hpp"

namespace lumavane::stream {

struct ShellOutcome {
  enum class Kind {
    closed,         // the shell ended on its own, successfully
    terminated,     // it ended with an error, or its stream failed
    missing_shell,  // the runtime could not find or start the shell; try another
  };
  Kind kind = Kind::closed;
  std::optional<Error> error;
};

// Runs `request` under `attempt` (a child of the connection context, which
// ends the session when the client leaves).
boost::asio::awaitable<ShellOutcome> async_run_shell(TerminalIo& io, kube::StreamClient& client,
                                                     kube::ExecRequest request, CallContext attempt);

// How an exec failure ends an attempt: only the runtime's missing-binary
// answer lets the terminal try the next shell.
ShellOutcome outcome_of_failure(Error failure);

}  // namespace lumavane::stream
