#pragma once
// Reading a protobuf list answer item by item while it arrives: the envelope
// is opened as it comes in, and each item's message bytes are handed over as
// soon as they are all there, so the answer never stands in memory whole.
// Sans-io: bytes in, items out.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "errors/result.hpp"

namespace lumavane::kube::pb {

class ListReader {
 public:
  // Called per item in the answer's order; the bytes are valid during the call.
  using ItemFn = std::function<void(std::string_view item)>;

  explicit ListReader(ItemFn on_item, std::size_t max_item = 64u * 1024 * 1024);

  // The next piece of the answer; fails on bytes that are not a protobuf list.
  Status write(std::string_view bytes);
  // The answer ended; fails when it ended inside the envelope or an item.
  Status finish();

  std::size_t items() const { return items_; }
  // The envelope's kind ("PodList"), once read.
  const std::string& kind() const { return kind_; }
  const std::string& resource_version() const { return resource_version_; }
  // The list's metadata.continue, "" on the last page.
  const std::string& continue_token() const { return continue_; }

 private:
  enum class Stage { magic, envelope, list };
  Status step(bool& progressed);
  Status read_envelope_field(bool& progressed);
  Status read_list_field(bool& progressed);
  Status read_list_meta(std::string_view message);
  std::size_t absolute(std::size_t pos) const { return offset_ + pos; }

  ItemFn on_item_;
  std::size_t max_item_;
  std::string buffer_;
  std::size_t pos_ = 0;     // first byte of buffer_ not yet read
  std::size_t offset_ = 0;  // stream offset of buffer_[0]
  std::size_t list_end_ = 0;
  Stage stage_ = Stage::magic;
  bool has_list_ = false;
  std::size_t items_ = 0;
  std::string api_version_, kind_, resource_version_, continue_;
};

}  // namespace lumavane::kube::pb
