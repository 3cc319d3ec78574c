/*
 * Cuts a byte stream into lines inside one growing buffer. Bytes enter through space() and
 * commit(), and next() hands out views into the same memory, so space() may move or free what an
 * earlier view points to. The offsets keep the order begin_ <= scanned_ <= end_ <= capacity_.
 */
#include "ipc/line_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace lumavane::ipc {

namespace {

std::string_view drop_cr(std::string_view s) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

}  // namespace

// Not zeroed: pages the reader never touches stay out of resident memory.
LineBuffer::LineBuffer(std::size_t initial, std::size_t limit)
    : data_(new char[std::min(initial, limit)]), capacity_(std::min(initial, limit)), limit_(limit) {}

LineBuffer::Event LineBuffer::next() {
  for (;;) {
    const char* base = data_.get();
    // Starts at scanned_, so a long line arriving in many reads is not searched again from its
    // start.
    const void* lf = std::memchr(base + scanned_, '\n', end_ - scanned_);
    if (skipping_) {
      if (!lf) {
        // Still inside an overlong line: its bytes are dropped, which frees the whole buffer.
        begin_ = scanned_ = end_ = 0;
        return {Event::need_more, {}};
      }
      begin_ = scanned_ = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
      skipping_ = false;
      continue;
    }
    if (lf) {
      std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
      std::string_view text(base + begin_, at - begin_);
      begin_ = scanned_ = at + 1;
      return {Event::line, drop_cr(text)};
    }
    scanned_ = end_;
    // With a limit of 16, 15 bytes may still get their line feed; 16 without one cannot fit.
    if (end_ - begin_ >= limit_) {
      skipping_ = true;
      begin_ = scanned_ = end_ = 0;
      return {Event::overlong, {}};
    }
    return {Event::need_more, {}};
  }
}

void LineBuffer::make_room() {
  if (end_ < capacity_) return;
  if (begin_ > 0) {
    std::memmove(data_.get(), data_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    scanned_ -= begin_;
    begin_ = 0;
    if (end_ < capacity_) return;
  }
  // Here begin_ is 0 and the buffer is full. next() has already turned a full buffer of limit_
  // bytes into an overlong event, so there is still room to grow.
  std::size_t grown = std::min(capacity_ * 2, limit_);
  std::unique_ptr<char[]> bigger(new char[grown]);
  std::memcpy(bigger.get(), data_.get(), end_);
  data_ = std::move(bigger);
  capacity_ = grown;
}

std::span<char> LineBuffer::space() {
  make_room();
  return {data_.get() + end_, capacity_ - end_};
}

void LineBuffer::commit(std::size_t n) { end_ += n; }

LineBuffer::Event LineBuffer::finish() {
  if (skipping_ || begin_ == end_) {
    begin_ = scanned_ = end_ = 0;
    skipping_ = false;
    return {Event::need_more, {}};
  }
  std::string_view text(data_.get() + begin_, end_ - begin_);
  begin_ = scanned_ = end_;
  return {Event::line, drop_cr(text)};
}

}  // namespace lumavane::ipc
