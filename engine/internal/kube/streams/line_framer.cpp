/*
 * Cuts received bytes into lines inside one reusable buffer. Bytes go in behind end_ through
 * prepare and commit, which feed combines, and next hands out views starting at begin_. Those
 * views point into the buffer, so a later prepare may move or overwrite what they show.
 */
#include "kube/streams/line_framer.hpp"

#include <cstring>

#include "kube/streams/streams_errc.hpp"

namespace lumavane::kube {

// scanned_ counts from begin_, so it stays right when the bytes move. The two ranges can overlap,
// hence memmove.
void LineFramer::compact() {
  if (begin_ == 0) return;
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
}

boost::asio::mutable_buffer LineFramer::prepare(std::size_t n) {
  if (buffer_.size() - end_ < n) {
    // Move the unread bytes down before growing, so a long stream of short
    // lines keeps using the same memory.
    if (begin_ > 0) compact();
    // Doubling keeps repeated growth cheap: with 60 KiB unread in a 64 KiB buffer and 64 KiB
    // wanted, it becomes max(124, 128) = 128 KiB.
    if (buffer_.size() - end_ < n) buffer_.resize(std::max(end_ + n, buffer_.size() * 2));
  }
  return boost::asio::buffer(buffer_.data() + end_, buffer_.size() - end_);
}

void LineFramer::commit(std::size_t n) { end_ += n; }

void LineFramer::feed(std::string_view bytes) {
  auto room = prepare(bytes.size());
  std::memcpy(room.data(), bytes.data(), bytes.size());
  commit(bytes.size());
}

Result<std::optional<std::string_view>> LineFramer::next() {
  const char* base = buffer_.data();
  // Resuming behind the scanned bytes means a long line arriving in pieces is searched only once.
  std::size_t from = begin_ + scanned_;
  const void* found = from < end_ ? std::memchr(base + from, '\n', end_ - from) : nullptr;
  if (!found) {
    scanned_ = end_ - begin_;
    // One byte more may be the carriage return of a line of full length.
    bool over = scanned_ > max_line_ + 1 || (scanned_ == max_line_ + 1 && base[end_ - 1] != '\r');
    // With a limit of 10, 11 buffered bytes ending in a carriage return may wait for more, while
    // 12 fail at once.
    if (over) {
      return Error::from_code(StreamErrc::line_too_long,
                              "log line longer than " + std::to_string(max_line_) + " bytes");
    }
    if (begin_ == end_) begin_ = end_ = 0;
    return std::optional<std::string_view>();
  }
  std::size_t nl = static_cast<const char*>(found) - base;
  std::string_view line(base + begin_, nl - begin_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // begin_ has not moved yet, so calling again gives the same error.
  if (line.size() > max_line_) {
    return Error::from_code(StreamErrc::line_too_long, "log line longer than " + std::to_string(max_line_) + " bytes");
  }
  begin_ = nl + 1;
  scanned_ = 0;
  return std::optional<std::string_view>(line);
}

std::optional<std::string_view> LineFramer::rest() {
  if (begin_ == end_) return std::nullopt;
  std::string_view line(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  scanned_ = 0;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace lumavane::kube
