#pragma once
// Framing of the input stream into lines, without I/O: the reader reads into
// `space()`, reports the count with `commit()`, and takes lines with `next()`
// until it asks for more. Lines end at a line feed; a carriage return just
// before it is dropped; the last line may lack its line feed (`finish()`).

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace lumavane::ipc {

class LineBuffer {
 public:
  static constexpr std::size_t default_initial = std::size_t(1) << 20;
  static constexpr std::size_t default_limit = std::size_t(16) << 20;

  struct Event {
    enum Kind {
      // `line` holds the next line (valid until the next call).
      line,
      // A line that would not fit in `limit` bytes with its line feed; its
      // bytes are being skipped up to the next line feed.
      overlong,
      // Nothing complete is buffered: read more into space().
      need_more,
    } kind;
    std::string_view text;
  };

  explicit LineBuffer(std::size_t initial = default_initial, std::size_t limit = default_limit);

  Event next();
  // Room to read into; never empty after next() said need_more.
  std::span<char> space();
  void commit(std::size_t n);
  // At end of input: the last line when one is left without its line feed.
  Event finish();

  std::size_t capacity() const { return capacity_; }

 private:
  void make_room();

  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t limit_;
  std::size_t begin_ = 0;    // first byte not yet handed out
  std::size_t scanned_ = 0;  // bytes before this hold no line feed
  std::size_t end_ = 0;      // end of the bytes read
  bool skipping_ = false;
};

}  // namespace lumavane::ipc
