#pragma once
// Splits a byte stream into lines as it arrives: a line ends at a line feed,
// and a carriage return before it is removed. Reads go straight into the
// framer's buffer (prepare, then commit), so lines are not copied on the way.
// Plain state machine over bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/buffer.hpp>

#include "errors/result.hpp"

namespace lumavane::kube {

class LineFramer {
 public:
  // Lines longer than `max_line` bytes (without the line end) fail.
  explicit LineFramer(std::size_t max_line) : max_line_(max_line) {}

  // Room for at least `n` more bytes; commit() what was written there.
  boost::asio::mutable_buffer prepare(std::size_t n);
  void commit(std::size_t n);
  void feed(std::string_view bytes);

  // The next whole line, valid until the next call of any member; none when
  // no whole line is buffered.
  Result<std::optional<std::string_view>> next();
  // At the end of the stream: the last line when it had no line feed.
  std::optional<std::string_view> rest();

 private:
  void compact();

  std::size_t max_line_;
  std::string buffer_;
  std::size_t begin_ = 0;    // start of the unread bytes
  std::size_t end_ = 0;      // end of the received bytes
  std::size_t scanned_ = 0;  // bytes after begin_ known to hold no line feed
};

}  // namespace lumavane::kube
