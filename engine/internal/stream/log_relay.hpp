#pragma once
// Relays an open log to the client as data events, in batches: a burst goes
// out in flushes of 32 lines, and no line waits longer than 25 ms after the
// first line of its batch, even when the log then falls silent.

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "kube/streams/log_stream.hpp"
#include "stream/connection.hpp"
#include "stream/event_writer.hpp"

namespace lumavane::stream {

// Lines waiting beyond this make the log reader wait for the client.
inline constexpr std::size_t kLogBacklogLines = 1024;

// Until the log ends, fails or the client goes away (which cancels `life`,
// the context the log was opened under). Writes the lines read so far, logs
// a read failure, then writes "end" and finishes the body.
boost::asio::awaitable<void> async_relay_log(kube::LogStream& log, Connection& connection, EventWriter& writer,
                                             CallContext life);

}  // namespace lumavane::stream
