#pragma once
// A container's log read line by line as the API server sends it: a
// streaming GET of pods/{name}/log whose body is read incrementally under
// the caller's call context. Cancelling that context, or dropping the
// stream, closes the connection, which ends the request on the server too.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/streams/line_framer.hpp"
#include "kube/streams/stream_client.hpp"
#include "kube/streams/stream_requests.hpp"
#include "kube/transport/request.hpp"

namespace lumavane::kube {

inline constexpr std::size_t kMaxLogLine = 1024 * 1024;

class LogStream {
 public:
  // Fails with the server's Status when the log cannot be opened (no such
  // pod or container, no previous instance, forbidden).
  static boost::asio::awaitable<Result<LogStream>> async_open(CallContext ctx, StreamClient& client, std::string ns,
                                                              std::string pod, LogOptions options);

  LogStream(LogStream&&) noexcept;
  LogStream& operator=(LogStream&&) noexcept;
  ~LogStream();

  // The next line without its line end, valid until the next call; none at
  // the end of the log. A line longer than `max_line` bytes fails
  // (StreamErrc::line_too_long), and so does the stream's own failure.
  boost::asio::awaitable<Result<std::optional<std::string_view>>> async_next_line();

  // Before the first read: lines longer than this fail (default kMaxLogLine).
  void set_max_line(std::size_t bytes) { framer_ = LineFramer(bytes); }

 private:
  explicit LogStream(Reply reply);

  Reply reply_;
  LineFramer framer_{kMaxLogLine};
  bool ended_ = false;
};

}  // namespace lumavane::kube
