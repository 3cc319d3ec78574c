#pragma once
// Reading a list answer item by item while it arrives: each object of
// "items" is built alone, handed over, and dropped before the next one, so a
// list of ten thousand pods never stands in memory as a whole. Every item's
// metadata.managedFields is skipped unbuilt: no row or view reads them, and
// they are most of an object's bytes.

#include <cstddef>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::rows {

// Called once per item, in the answer's order. The item and its memory are
// valid only during the call; a copy that must outlive it needs a storage
// of its own (a plain copy shares the item's memory).
using ItemFn = std::function<void(const boost::json::value& item)>;

// Sans-io: bytes in, items out.
class ListItemReader {
 public:
  explicit ListItemReader(ItemFn on_item);
  ~ListItemReader();
  ListItemReader(const ListItemReader&) = delete;
  ListItemReader& operator=(const ListItemReader&) = delete;

  // The next piece of the answer; fails on text that is not JSON.
  Status write(std::string_view bytes);
  // The answer ended; fails when it ended inside the JSON text.
  Status finish();
  // How many items were handed over.
  std::size_t items() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Lists `path` (one request, no limit) and hands over every item.
boost::asio::awaitable<Status> async_list_items(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                                ItemFn on_item);

}  // namespace lumavane::cluster::rows
