#pragma once
// Reading a list answer item by item while it arrives: each object of
// "items" is built alone, handed over, and dropped before the next one, so a
// list of ten thousand pods never stands in memory as a whole. Every item's
// metadata.managedFields is skipped unbuilt: no row or view reads them, and
// they are most of an object's bytes. Other answers of the same build (the
// Table form: "columnDefinitions" and "rows", whose object holds the
// metadata) name their arrays and where the managed fields sit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/message_lite.h>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"
#include "kube/rest/request_options.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::rows {

// Called once per item, in the answer's order. The item and its memory are
// valid only during the call; a copy that must outlive it needs a storage
// of its own (a plain copy shares the item's memory).
using ItemFn = std::function<void(const boost::json::value& item)>;
// The same, told which top-level array the item is of.
using ArrayItemFn = std::function<void(std::string_view array, const boost::json::value& item)>;

// Which members of the answer's top-level object are arrays of items, and
// the member path below each item that is skipped unbuilt.
struct ListShape {
  std::vector<std::string> arrays = {"items"};
  std::vector<std::string> skipped = {"metadata", "managedFields"};
};

// The Table form with object metadata: its columns, then its rows.
ListShape table_shape();

// Sans-io: bytes in, items out.
class ListItemReader {
 public:
  explicit ListItemReader(ItemFn on_item);
  ListItemReader(ListShape shape, ArrayItemFn on_item);
  ~ListItemReader();
  ListItemReader(const ListItemReader&) = delete;
  ListItemReader& operator=(const ListItemReader&) = delete;

  // The next piece of the answer; fails on text that is not JSON.
  Status write(std::string_view bytes);
  // The answer ended; fails when it ended inside the JSON text.
  Status finish();
  // How many items were handed over.
  std::size_t items() const;
  // The text of the answer's top-level "kind" ("PodList", "Table"), once read.
  const std::string& kind() const;
  // The answer's metadata.continue, "" when it is the last page.
  const std::string& continue_token() const;
  // The answer's metadata.resourceVersion: the version the list was read at.
  const std::string& resource_version() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Items per page of a list. Each page is a request of its own, inside the
// client's bound for one request however large the whole list grows; the
// call's deadline bounds all pages together.
inline constexpr std::int64_t kListPageSize = 5000;

// How the pages of a list were asked for, so that one can be asked for
// again: the list's options, the version its first page was read at, and
// per page the token it was asked with and how many items came before it.
struct ListPages {
  kube::ListOptions options;
  std::string resource_version;
  struct Page {
    std::string token;
    std::size_t first = 0;
  };
  std::vector<Page> pages;
};

// An item of a list that could not be read: its place among the list's
// items, the object it names ("namespace/name"; "" when not even its
// metadata can be read) and why.
struct UnreadableItem {
  std::size_t index = 0;
  std::string object;
  Error error;
};

// The list's error for an item that could not be read, nor read again as
// JSON (`again`); it names the object, or its place when it names none.
Error unreadable_item_error(const kube::ResourcePath& path, const UnreadableItem& item, const Error& again);

// The items of `items` read again, as JSON, from the pages of `pages` that
// held them: a page is asked for with its own token, the first one at the
// version it was read at, so each holds what it held before. Each item goes
// to `on_item` with its place; a failing status or a throw there, a page
// that cannot be read, or one that no longer holds the object fails with
// unreadable_item_error. Bounded by `ctx`, as the list was.
using IndexedItemFn = std::function<Status(std::size_t index, const boost::json::value& item)>;
boost::asio::awaitable<Status> async_read_again_as_json(kube::Client& client, CallContext ctx,
                                                        const kube::ResourcePath& path, const ListPages& pages,
                                                        const std::vector<UnreadableItem>& items,
                                                        IndexedItemFn on_item);

// Lists `path` page by page and hands over every item, in order. A page
// names the next one before its items, so the next is asked for while this
// one is read. The pages are one consistent read: the API server serves
// every page at the first one's resource version.
boost::asio::awaitable<Status> async_list_items(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                                ItemFn on_item, std::int64_t page_size = kListPageSize);
// The same, skipping what `shape` names below each item (nothing when its
// path is empty), for a reader that needs the managed fields.
boost::asio::awaitable<Status> async_list_items(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                                ListShape shape, ItemFn on_item,
                                                std::int64_t page_size = kListPageSize);
// The same, putting the resource version the list was read at in `version`
// once every page is read, so a watch can start where it ends.
boost::asio::awaitable<Status> async_list_items(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                                ItemFn on_item, std::int64_t page_size, std::string* version);

// Items of a built-in kind in the encoding the server answered with: a
// protobuf item is its message bytes, a JSON item its object; both valid
// only during the call. A throw from either fails the list.
struct BuiltInItemFns {
  ItemFn json;
  std::function<void(std::string_view message)> protobuf;
  // When set, awaited after each piece of the answer is handed over: a
  // reader that falls behind slows the reads instead of holding what they
  // brought.
  std::function<boost::asio::awaitable<void>()> pace;
};

// Items per page of a built-in kind read in protobuf. The server encodes
// protobuf three times faster than JSON, so a page five times larger still
// ends far inside the client's bound for one request (25,000 large pods are
// about 100 MB and 2 s), and a large list costs the server a fifth of the
// continued reads. On 10,000 pods, pages of 5,000 (the next asked for while
// one is read) and of 25,000 take about as long; one request is slower.
inline constexpr std::int64_t kBuiltInPageSize = 25000;

// async_list_items asking for protobuf (JSON where the server or the kind
// has none). With `version`, the resource version the list was read at is
// put there once every page is read, so a watch can start where it ends;
// with `pages`, how its pages were asked for (for async_read_again_as_json).
boost::asio::awaitable<Status> async_list_built_in(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                                   BuiltInItemFns on_item, std::int64_t page_size = kBuiltInPageSize,
                                                   std::string* version = nullptr, ListPages* pages = nullptr);

// A built-in kind whose protobuf items are read into a message of
// `prototype`'s type (the fields its readers use) and handed over in that
// message's JSON form, so one reader serves both encodings. An item that is
// not a readable message, or whose handing over throws, is read again as
// JSON once every page is read, and handed over then, after the others;
// when that fails too, so does the list, naming the object.
boost::asio::awaitable<Status> async_list_built_in(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                                   const google::protobuf::MessageLite& prototype, ItemFn on_item,
                                                   std::int64_t page_size = kBuiltInPageSize);

// One answer of a built-in kind read as above, kept as the list value
// kube::Client::async_list gives: {"metadata": {...}, "items": [...]}.
// `options` as given: its limit is one page, not the whole list. (No
// default: GCC 12 destroys a temporary passed to a coroutine twice.)
boost::asio::awaitable<Result<boost::json::value>> async_list_built_in_value(
    kube::Client& client, CallContext ctx, kube::ResourcePath path, const google::protobuf::MessageLite& prototype,
    kube::ListOptions options);

// One GET of `path` with `query`, asking for `accept` (a form of the list
// such as kube::kTableAccept); the answer is read as `shape` says. A failure
// status is the API error. Fails unless the answer's kind is `kind`, so an
// answer of another form is never taken for an empty one.
struct ListRequest {
  kube::ResourcePath path;
  kube::Query query;
  std::string accept;
  ListShape shape;
  std::string kind;
};
boost::asio::awaitable<Status> async_read_list(kube::Client& client, CallContext ctx, ListRequest request,
                                               ArrayItemFn on_item);

}  // namespace lumavane::cluster::rows
