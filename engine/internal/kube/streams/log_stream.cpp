/*
 * Turns the body of a pod's log reply into lines, one per call. async_next_line first hands out
 * what the framer already holds and reads more only when no whole line is left.
 */
#include "kube/streams/log_stream.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

namespace {
constexpr std::size_t kReadSize = 64 * 1024;
}

LogStream::LogStream(Reply reply) : reply_(std::move(reply)) {}
LogStream::LogStream(LogStream&&) noexcept = default;
LogStream& LogStream::operator=(LogStream&&) noexcept = default;
LogStream::~LogStream() = default;

asio::awaitable<Result<LogStream>> LogStream::async_open(CallContext ctx, StreamClient& client, std::string ns,
                                                         std::string pod, LogOptions options) {
  auto reply = co_await client.rest().async_open_stream(std::move(ctx), log_path(ns, pod), log_query(options));
  if (!reply) co_return std::move(reply).error();
  co_return LogStream(std::move(*reply));
}

asio::awaitable<Result<std::optional<std::string_view>>> LogStream::async_next_line() {
  for (;;) {
    auto line = framer_.next();
    // Leaves with either a failure or a line; only an empty optional goes on to read.
    if (!line || *line) co_return line;
    if (ended_) co_return framer_.rest();
    auto n = co_await reply_.async_read_some(framer_.prepare(kReadSize));
    if (!n) co_return std::move(n).error();
    // A read of zero bytes marks the end of the body. ended_ keeps later calls from reading again,
    // so they get the unterminated last line once and then none.
    if (*n == 0) {
      ended_ = true;
      continue;
    }
    framer_.commit(*n);
  }
}

}  // namespace lumavane::kube
