/*
 * Reads Kubernetes lists as their bytes arrive and hands each item on once it is complete.
 * `async_list_pages` opens the pages one after another, a `PageReader` chosen per reply takes the
 * pieces, and the item callback runs inside its `write`. JSON goes through `ItemHandler`, which
 * builds one item at a time; protobuf items are passed on as bytes or turned into JSON values by
 * `MessageItems`. Items that fail there are kept with their index, and the log of pages tells
 * which page to ask for again as JSON. `async_read_list` stands apart: one request, one answer, no
 * paging.
 */
#include "cluster/rows/list_items.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value_stack.hpp>

#include <google/protobuf/message_lite.h>

#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/json_form.hpp"
#include "kube/protobuf/list_reader.hpp"
#include "kube/protobuf/object_key.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/json_body.hpp"

namespace lumavane::cluster::rows {

namespace bj = boost::json;
namespace asio = boost::asio;

namespace {

using ec_t = bj::error_code;

// Depths of the document: 1 the list object, 2 its "items" array, 3 an
// item, 4 an item's metadata.
constexpr int kItemsDepth = 2;
// Subtracted from a depth, it also gives the slot in `keys_`: 0 for the item itself, 1 for an
// object directly inside it.
constexpr int kItemDepth = 3;

// What a failure answer may hold (a Status object).
constexpr std::size_t kFailureBodyLimit = 1024 * 1024;

// Takes the parser's events and builds a value only while an item is open; of the rest it keeps
// the few texts in the public fields. Each event returns true, so the handler does not stop the
// parse by itself: what `on_item_` throws leaves through the parser's write.
class ItemHandler {
 public:
  // The parser reads its limits from the handler; the largest size_t leaves arrays, objects,
  // strings and keys unbounded.
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  ItemHandler(ListShape shape, ArrayItemFn on_item)
      : shape_(std::move(shape)), on_item_(std::move(on_item)), item_memory_(buffer_, sizeof buffer_) {}

  std::size_t items = 0;
  std::string kind;
  std::string continue_token;
  std::string resource_version;

  bool on_document_begin(ec_t&) { return true; }
  bool on_document_end(ec_t&) { return true; }

  bool on_object_begin(ec_t&) { return open(false); }
  bool on_object_end(std::size_t, ec_t&) { return close(false); }
  bool on_array_begin(ec_t&) { return open(true); }
  bool on_array_end(std::size_t, ec_t&) { return close(true); }

  // A key cut by the end of a written piece comes in parts, gathered in `key_` until `on_key`
  // brings the last.
  bool on_key_part(std::string_view s, std::size_t, ec_t&) {
    if (!skip_depth_) key_.append(s);
    return true;
  }
  // The depth decides what a key is for: a member of the list, a member of a top-level object such
  // as its metadata, or a member inside an item.
  bool on_key(std::string_view s, std::size_t, ec_t&) {
    if (skip_depth_) return true;
    key_.append(s);
    if (depth_ == 1) {
      list_key_ = key_;
    } else if (depth_ == 2 && !in_items_) {
      list_member_key_ = key_;
    } else if (in_item_) {
      keys_[static_cast<std::size_t>(depth_ - kItemDepth)] = key_;
      if (at_skipped_member()) {
        // The key is not pushed, so its value must be neither pushed nor counted, or the enclosing
        // object would be built from the wrong number of members.
        skip_next_ = true;
      } else {
        stack_.push_key(key_);
      }
    }
    key_.clear();
    return true;
  }

  bool on_string_part(std::string_view s, std::size_t, ec_t&) {
    if (scalar_skipped()) {
      // `scalar_skipped` has just used up `skip_next_`, so this flag carries the skip over to the
      // string's further parts and its end.
      skipping_string_ = true;
      return true;
    }
    if (skipping_string_) return true;
    if (in_item_) {
      stack_.push_chars(s);
    } else if (top_text()) {
      top_text_part_.append(s);
    }
    return true;
  }
  bool on_string(std::string_view s, std::size_t, ec_t&) {
    // Asked first: a string skipped in parts has already used up `skip_next_`, and asking
    // `scalar_skipped` alone would let its tail through.
    if (skipping_string_) {
      skipping_string_ = false;
      return true;
    }
    if (scalar_skipped()) return true;
    if (in_item_) {
      // Joins the characters pushed by `on_string_part` with these into one string, which is why
      // only the end of a string is counted.
      stack_.push_string(s);
      counted();
    } else if (auto* into = top_text()) {
      *into = std::move(top_text_part_);
      // The earlier parts were just moved in: "Pod" and then "List" give "PodList". A moved-from
      // string has no certain content, so the part is cleared for the next text.
      into->append(s);
      top_text_part_.clear();
    }
    return true;
  }
  // Nothing to gather: the parser calls one of the handlers below with the finished number.
  bool on_number_part(std::string_view, ec_t&) { return true; }
  bool on_int64(std::int64_t v, std::string_view, ec_t&) {
    return scalar([&] { stack_.push_int64(v); });
  }
  bool on_uint64(std::uint64_t v, std::string_view, ec_t&) {
    return scalar([&] { stack_.push_uint64(v); });
  }
  bool on_double(double v, std::string_view, ec_t&) {
    return scalar([&] { stack_.push_double(v); });
  }
  bool on_bool(bool v, ec_t&) {
    return scalar([&] { stack_.push_bool(v); });
  }
  bool on_null(ec_t&) {
    return scalar([&] { stack_.push_null(); });
  }
  bool on_comment_part(std::string_view, ec_t&) { return true; }
  bool on_comment(std::string_view, ec_t&) { return true; }

 private:
  // A scalar that takes the place of a skipped member.
  bool scalar_skipped() {
    if (skip_depth_) return true;
    if (!skip_next_) return false;
    skip_next_ = false;
    return true;
  }

  // Where the string being read goes when it is one the list itself holds:
  // the top-level "kind", the list's metadata.continue (where the next page
  // starts) or its metadata.resourceVersion.
  std::string* top_text() {
    // `list_key_` changes only at depth 1, so within the list's metadata it still reads "metadata"
    // while `list_member_key_` follows the members.
    if (depth_ == 1 && list_key_ == "kind") return &kind;
    if (depth_ != 2 || list_key_ != "metadata") return nullptr;
    if (list_member_key_ == "continue") return &continue_token;
    if (list_member_key_ == "resourceVersion") return &resource_version;
    return nullptr;
  }

  // The key just read ends the skipped path: each container from the item
  // down is an object entered under the path's key.
  bool at_skipped_member() const {
    // With the path of `table_shape`, a row is at depth 3, its "object" at 4 and the metadata at
    // 5, so "managedFields" is met with 5 - 3 + 1 = 3 keys held, the path's length. Comparing
    // lengths first also keeps `keys_[i]` in range. An empty path skips nothing.
    const auto& path = shape_.skipped;
    if (path.empty() || static_cast<std::size_t>(depth_ - kItemDepth) + 1 != path.size()) return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (keys_[i] != path[i]) return false;
    }
    return true;
  }

  // Common way of the values that are not strings. Outside an item they are read and dropped, such
  // as a number in the list's metadata.
  template <class Push>
  bool scalar(Push push) {
    if (scalar_skipped()) return true;
    if (in_item_) {
      push();
      counted();
    }
    return true;
  }

  // One more value done in the innermost open container of the item.
  void counted() {
    // Empty when the item itself has just closed: it has no container around it to be counted in.
    if (!counts_.empty()) ++counts_.back();
  }

  bool is_item_array(std::string_view key) const {
    for (const auto& a : shape_.arrays) {
      if (a == key) return true;
    }
    return false;
  }

  // The depth rises before any early return, as `close` lowers it for skipped containers too.
  bool open(bool array) {
    ++depth_;
    if (skip_depth_) return true;
    if (skip_next_) {
      skip_next_ = false;
      // Remembers where the skip began, so containers nested in the skipped one do not end it when
      // they close.
      skip_depth_ = depth_;
      return true;
    }
    if (array && depth_ == kItemsDepth && is_item_array(list_key_)) {
      in_items_ = true;
      array_ = list_key_;
    } else if (in_items_ && depth_ == kItemDepth) {
      // Only an object or array opens an item; a bare scalar standing in the array is dropped
      // without being counted.
      in_item_ = true;
      stack_.reset(bj::storage_ptr(&item_memory_));
      keys_.clear();
    }
    if (in_item_) {
      // An array has no keys: "" matches no path.
      keys_.resize(static_cast<std::size_t>(depth_ - kItemDepth) + 1);
      keys_.back().clear();
      // Values done so far in this container; `close` needs the number to gather them from the
      // stack.
      counts_.push_back(0);
    }
    return true;
  }

  bool close(bool array) {
    const int closing = depth_--;
    if (skip_depth_) {
      // The skipped container is not counted in its parent, just as its key was not pushed.
      if (closing == skip_depth_) skip_depth_ = 0;
      return true;
    }
    if (in_item_) {
      // The stack takes the last `n` values for an array, or `n` keys with their values for an
      // object. For {"a":1,"b":[2,3]} the array closes with 2 and adds one to the object, which
      // then closes with 2 as well.
      const auto n = counts_.back();
      counts_.pop_back();
      keys_.pop_back();
      if (array) {
        stack_.push_array(n);
      } else {
        stack_.push_object(n);
      }
      counted();
      if (closing == kItemDepth) finish_item();
    } else if (closing == kItemsDepth) {
      in_items_ = false;
    }
    return true;
  }

  // Hands the finished item on and frees its memory. The value lives in `item_memory_`, so the
  // callback must copy what it wants to keep, and the inner block ends the value before the memory
  // is released. The item is counted before the callback, so one whose callback throws is counted
  // too.
  void finish_item() {
    in_item_ = false;
    {
      bj::value item = stack_.release();
      ++items;
      on_item_(array_, item);
    }
    // The next item starts from the same few kilobytes again.
    item_memory_.release();
  }

  ListShape shape_;
  ArrayItemFn on_item_;
  // Declared before `item_memory_`, which starts out on it, and that before `stack_`, which
  // allocates from it: members are destroyed in reverse, so users go before what they use.
  unsigned char buffer_[64 * 1024];
  bj::monotonic_resource item_memory_;
  bj::value_stack stack_;
  std::vector<std::size_t> counts_;
  // The key each open container of the item was entered by, from the item down.
  std::vector<std::string> keys_;
  std::string key_, list_key_, list_member_key_, array_, top_text_part_;
  int depth_ = 0;
  // Depth of the container being skipped, 0 when none is.
  int skip_depth_ = 0;
  // Set by a key that ends the skipped path and used up by the one value after it, scalar or
  // container.
  bool skip_next_ = false;
  bool skipping_string_ = false;
  bool in_items_ = false;
  bool in_item_ = false;
};

}  // namespace

struct ListItemReader::Impl {
  Impl(ListShape shape, ArrayItemFn on_item)
      : parser(kube::kube_parse_options(), std::move(shape), std::move(on_item)) {}
  bj::basic_parser<ItemHandler> parser;
};

// Hands over both arrays of a table and leaves out the managedFields in the metadata of each row's
// object.
ListShape table_shape() { return {{"columnDefinitions", "rows"}, {"object", "metadata", "managedFields"}}; }

ListItemReader::ListItemReader(ItemFn on_item)
    : ListItemReader(ListShape{},
                     [on_item = std::move(on_item)](std::string_view, const bj::value& item) { on_item(item); }) {}
ListItemReader::ListItemReader(ListShape shape, ArrayItemFn on_item)
    : impl_(std::make_unique<Impl>(std::move(shape), std::move(on_item))) {}
// Defined here, where `Impl` is complete, as the unique_ptr needs to delete it.
ListItemReader::~ListItemReader() = default;

// The `true` says more may follow, so a piece may end in the middle of a key, string or number.
// Items completed by these bytes are handed on before this returns.
Status ListItemReader::write(std::string_view bytes) {
  ec_t ec;
  impl_->parser.write_some(true, bytes.data(), bytes.size(), ec);
  if (ec) return Error("the list answer is not JSON: " + ec.message());
  return {};
}

// Tells the parser that no bytes follow: a document cut short is an error here instead of passing
// for a whole list.
Status ListItemReader::finish() {
  ec_t ec;
  impl_->parser.write_some(false, nullptr, 0, ec);
  if (ec) return Error("the list answer is not JSON: " + ec.message());
  return {};
}

std::size_t ListItemReader::items() const { return impl_->parser.handler().items; }
const std::string& ListItemReader::kind() const { return impl_->parser.handler().kind; }
// May be read between writes, which is how the next page is asked for while this one is still
// being read.
const std::string& ListItemReader::continue_token() const { return impl_->parser.handler().continue_token; }
const std::string& ListItemReader::resource_version() const { return impl_->parser.handler().resource_version; }

namespace {

// One page's reader, chosen by the answer's encoding.
class PageReader {
 public:
  virtual ~PageReader() = default;
  virtual Status write(std::string_view bytes) = 0;
  virtual Status finish() = 0;
  virtual std::size_t items() const = 0;
  virtual const std::string& continue_token() const = 0;
  virtual const std::string& resource_version() const = 0;
};

// Refers to the caller's `on_item` without copying it, so the callback must outlive the page.
class JsonPage final : public PageReader {
 public:
  explicit JsonPage(const ItemFn& on_item) : reader_([&on_item](const bj::value& item) { on_item(item); }) {}
  JsonPage(const ListShape& shape, const ItemFn& on_item)
      : reader_(shape, [&on_item](std::string_view, const bj::value& item) { on_item(item); }) {}
  Status write(std::string_view bytes) override { return reader_.write(bytes); }
  Status finish() override { return reader_.finish(); }
  std::size_t items() const override { return reader_.items(); }
  const std::string& continue_token() const override { return reader_.continue_token(); }
  const std::string& resource_version() const override { return reader_.resource_version(); }

 private:
  ListItemReader reader_;
};

// Passes each item on as its encoded bytes; like `JsonPage`, it only refers to the callback.
class ProtobufPage final : public PageReader {
 public:
  explicit ProtobufPage(const std::function<void(std::string_view)>& on_item)
      : reader_([&on_item](std::string_view item) { on_item(item); }) {}
  Status write(std::string_view bytes) override { return reader_.write(bytes); }
  Status finish() override { return reader_.finish(); }
  std::size_t items() const override { return reader_.items(); }
  const std::string& continue_token() const override { return reader_.continue_token(); }
  const std::string& resource_version() const override { return reader_.resource_version(); }

 private:
  kube::pb::ListReader reader_;
};

using PageReaderFor = std::function<std::unique_ptr<PageReader>(const kube::Reply&)>;

Error thrown(std::string_view what, std::exception_ptr failure) {
  return Error(std::string(what) + " threw: " + exception_text(failure));
}

// Opens the page that `token` names, the first one when it is empty. `client` and `path` are
// references, so the caller keeps them alive until this ends.
asio::awaitable<Result<kube::Reply>> async_open_page(kube::Client& client, CallContext ctx,
                                                     const kube::ResourcePath& path, kube::ListOptions page,
                                                     std::string token, std::string accept) {
  page.continue_token = std::move(token);
  kube::Query query;
  kube::add_list_options(query, page);
  // An empty `accept` leaves the choice of encoding to the client's own default.
  if (accept.empty()) co_return co_await client.async_open_stream(std::move(ctx), path, std::move(query));
  co_return co_await client.async_open_stream(std::move(ctx), path, std::move(query), accept);
}

using Pace = std::function<asio::awaitable<void>()>;

// A piece of the answer into the reader; the items it completes are handed
// over inside, and a throw there fails the page instead of leaving it.
Status write_piece(PageReader& reader, std::string_view bytes) {
  try {
    return reader.write(bytes);
  } catch (...) {
    return thrown("reading the list", std::current_exception());
  }
}

Status finish_page(PageReader& reader) {
  try {
    return reader.finish();
  } catch (...) {
    return thrown("reading the list", std::current_exception());
  }
}

// Reads `reply` into `reader`; with `until_token`, only until the page has
// told where the next one starts. True when the page has ended. `pace`, when
// set, is awaited after every piece handed over.
asio::awaitable<Result<bool>> async_read_page(kube::Reply& reply, PageReader& reader, std::vector<char>& buffer,
                                              bool until_token, const Pace& pace) {
  for (;;) {
    // Looked at between pieces, after the reader has taken in the whole of the last one, so a
    // second call with the same reader goes on where this one stopped. Items that came along with
    // the token have already been handed on.
    if (until_token && !reader.continue_token().empty()) co_return false;
    auto n = co_await reply.async_read_some(asio::buffer(buffer));
    if (!n) co_return std::move(n).error();
    if (*n == 0) break;
    if (auto s = write_piece(reader, {buffer.data(), *n}); !s) co_return std::move(s).error();
    // The next piece is not read until this returns, so a slow consumer holds back the reading.
    if (pace) co_await pace();
  }
  if (auto s = finish_page(reader); !s) co_return std::move(s).error();
  co_return true;
}

// What a read of pages tells besides its items.
struct PagesRead {
  // Where to put the version; null, here and in the pointers below, means the caller does not want
  // it. What they point to must live until the read ends.
  std::string* version = nullptr;
  // Only the first page is read; where the next would start is put here.
  std::string* first_page_only = nullptr;
  Pace pace;
  // Filled only when the read succeeds; a failed one leaves it as it was.
  ListPages* pages = nullptr;
};

// Each turn of the loop starts with a reply already open, reads it and opens its successor, until
// a page names none. The reader, and with it the item callback, is used by one coroutine at a
// time, so items arrive in list order though the next request overlaps the reading.
asio::awaitable<Status> async_list_pages(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                         kube::ListOptions options, std::string accept, PageReaderFor reader_for,
                                         PagesRead read) {
  const auto ex = co_await asio::this_coro::executor;
  std::string page_token;
  ListPages log;
  log.options = options;
  std::size_t items_before = 0;
  auto reply = co_await async_open_page(client, ctx, path, options, page_token, accept);
  if (!reply) co_return std::move(reply).error();
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    // With pages of 500 items the log holds first indexes 0, 500, 1000; an item's index then tells
    // its page.
    log.pages.push_back({page_token, items_before});
    auto reader = reader_for(*reply);
    auto ended = co_await async_read_page(*reply, *reader, buffer, read.first_page_only == nullptr, read.pace);
    if (!ended) co_return std::move(ended).error();
    // A copy, since the next request uses it while the reader goes on reading.
    const std::string token = reader->continue_token();
    if (log.pages.size() == 1) log.resource_version = reader->resource_version();
    if (read.first_page_only) {
      *read.first_page_only = token;
      if (read.version) *read.version = reader->resource_version();
      if (read.pages) *read.pages = std::move(log);
      co_return Status{};
    }
    // Without a token the reading did not stop early, so the whole page has been read and its
    // items handed on.
    if (token.empty()) {
      // Every page is read at the first one's version, and the last says it too.
      if (read.version) *read.version = reader->resource_version();
      if (read.pages) *read.pages = std::move(log);
      co_return Status{};
    }
    std::optional<Result<kube::Reply>> next;
    if (*ended) {
      next = co_await async_open_page(client, ctx, path, options, token, accept);
    } else {
      // The page names the next one before its items, so the next is asked
      // for while this one is read: the server prepares it meanwhile.
      Status rest;
      const CallContext next_ctx = ctx.child();
      // Both lambdas work on locals of this coroutine, which stays suspended until the two have
      // ended.
      auto read_rest = [&]() -> asio::awaitable<void> {
        auto r = co_await async_read_page(*reply, *reader, buffer, false, read.pace);
        if (!r) {
          rest = std::move(r).error();
          // The next page is no longer wanted, and without this the group would go on waiting for
          // it to open.
          next_ctx.cancel();
        }
      };
      auto open_next = [&]() -> asio::awaitable<void> {
        next = co_await async_open_page(client, next_ctx, path, options, token, accept);
      };
      auto [order, read_failure, open_failure] =
          co_await asio::experimental::make_parallel_group(asio::co_spawn(ex, read_rest(), asio::deferred),
                                                           asio::co_spawn(ex, open_next(), asio::deferred))
              .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
      // The group keeps a task's throw to itself: the page would end short, as if whole.
      if (read_failure) co_return thrown("reading the list", read_failure);
      // Asked before the opening's result: after a failed read that one may only report the
      // cancelling done above.
      if (!rest) co_return rest;
      if (open_failure) co_return thrown("asking for the next page", open_failure);
    }
    if (!*next) co_return std::move(*next).error();
    // Added only now, with the page read to its end; at the token's arrival the count would have
    // been short.
    items_before += reader->items();
    page_token = token;
    reply = std::move(*next);
  }
}

kube::ListOptions pages_of(std::int64_t page_size) {
  kube::ListOptions options;
  options.limit = page_size;
  return options;
}

// The reader is chosen for each reply by its content type, so a server that answers in JSON
// although protobuf was asked for is read all the same. The returned function refers to `on_item`,
// which must outlive it.
PageReaderFor by_encoding(const BuiltInItemFns& on_item) {
  return [&on_item](const kube::Reply& reply) -> std::unique_ptr<PageReader> {
    if (kube::pb::is_protobuf_media_type(reply.header()[kube::http::field::content_type])) {
      return std::make_unique<ProtobufPage>(on_item.protobuf);
    }
    return std::make_unique<JsonPage>(on_item.json);
  };
}

// Protobuf items written in the JSON form of the kind's message type and
// handed on. An item that cannot be read so, or whose handing on throws, is
// set aside with its place, to be read again as JSON once every page is read.
class MessageItems {
 public:
  MessageItems(const google::protobuf::MessageLite& type, const ItemFn& on_item)
      : type_(type), on_item_(on_item), memory_(buffer_, sizeof buffer_) {}

  // Both callbacks count in `seen_`, so indexes stay right when pages differ in encoding. They
  // hold `this`, so the object must stay in place while they are used. A throw while handing on a
  // JSON item is not caught here; it fails the page in `write_piece`.
  BuiltInItemFns fns() {
    return {[this](const bj::value& item) {
              ++seen_;
              on_item_(item);
            },
            [this](std::string_view bytes) { read(bytes); }};
  }

  // Once the pages are read: the items set aside, read again as JSON.
  asio::awaitable<Status> async_read_again(kube::Client& client, CallContext ctx, const kube::ResourcePath& path,
                                           const ListPages& pages) {
    if (unreadable_.empty()) co_return Status{};
    IndexedItemFn hand_on = [this](std::size_t, const bj::value& item) -> Status {
      on_item_(item);
      return {};
    };
    co_return co_await async_read_again_as_json(client, std::move(ctx), path, pages, unreadable_, hand_on);
  }

 private:
  void read(std::string_view bytes) {
    // Taken before anything can fail, so a failed item still uses up its place and those after it
    // keep theirs.
    const std::size_t index = seen_++;
    try {
      auto item = kube::pb::json_form(bytes, type_, bj::storage_ptr(&memory_));
      if (item) {
        on_item_(*item);
      } else {
        set_aside(index, bytes, std::move(item).error());
      }
    } catch (...) {
      // Also reached when `on_item_` itself throws, so it can be given the same item a second time
      // when that is read again.
      set_aside(index, bytes, thrown("reading the item", std::current_exception()));
    }
    // The item went out of scope with the try block, so nothing refers to this memory any more
    // unless `on_item_` kept more than a copy.
    memory_.release();
  }

  void set_aside(std::size_t index, std::string_view bytes, Error why) {
    // The key is taken now because the bytes are not kept; it lets the second read check that it
    // has met the same object.
    unreadable_.push_back({index, kube::pb::object_key(bytes), std::move(why)});
  }

  const google::protobuf::MessageLite& type_;
  const ItemFn& on_item_;
  unsigned char buffer_[16 * 1024];
  bj::monotonic_resource memory_;
  std::size_t seen_ = 0;
  std::vector<UnreadableItem> unreadable_;
};

// Gives "default/web" for an object in a namespace and "node-1" for one without. Anything missing
// or not a string counts as empty, and without a name the key is empty whatever the namespace.
std::string key_of(const bj::value& item) {
  const auto* o = item.if_object();
  const auto* meta = o ? o->if_contains("metadata") : nullptr;
  const auto* m = meta ? meta->if_object() : nullptr;
  if (!m) return {};
  const auto text = [m](std::string_view key) -> std::string {
    const auto* v = m->if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
  };
  auto name = text("name");
  const auto ns = text("namespace");
  if (name.empty() || ns.empty()) return name;
  return ns + "/" + name;
}

// One page asked for again as JSON, as it was asked for the first time: by
// its token, the first page at the version it was read at.
asio::awaitable<Status> async_read_page_again(kube::Client& client, const CallContext& ctx,
                                              const kube::ResourcePath& path, const ListPages& pages,
                                              const ListPages::Page& page, const std::vector<UnreadableItem>& items,
                                              const IndexedItemFn& on_item) {
  kube::ListOptions options = pages.options;
  options.continue_token = page.token;
  kube::Query query;
  // A later page's token already fixes the version, so it is given only for the first page, which
  // has no token.
  const bool at_version = page.token.empty() && !pages.resource_version.empty();
  if (at_version) options.resource_version = pages.resource_version;
  kube::add_list_options(query, options);
  // Asks for exactly that version rather than one at least as new, whose items might stand in
  // other places.
  if (at_version) query.add("resourceVersionMatch", "Exact");
  // The items come in order; `wanted` is the next of `items` to pick.
  Status handed;
  std::size_t seen = 0;
  std::size_t wanted = 0;
  // With `page.first` 500 and a wanted index of 502, the third item is picked. One cursor is
  // enough because `items` is sorted. After a failure the remaining items are still parsed but
  // passed over.
  ItemFn pick = [&](const bj::value& item) {
    const std::size_t index = page.first + seen++;
    if (!handed || wanted == items.size() || items[wanted].index != index) return;
    const auto& unreadable = items[wanted++];
    // Guards against a page that has changed: another object at the same place is refused. When
    // the key could not be read, the place alone decides.
    if (!unreadable.object.empty() && key_of(item) != unreadable.object) {
      handed = unreadable_item_error(path, unreadable, Error("the page no longer holds it"));
      return;
    }
    Status s;
    // Caught here so that the error names the item; let through, the throw would fail the page as
    // a whole.
    try {
      s = on_item(index, item);
    } catch (...) {
      s = thrown("handing it on", std::current_exception());
    }
    if (!s) handed = unreadable_item_error(path, unreadable, s.error());
  };
  std::string accept("application/json");
  auto reply = co_await client.async_open_stream(ctx, path, std::move(query), std::move(accept));
  // `items` is not empty, as the caller skips pages with nothing to pick.
  if (!reply) co_return unreadable_item_error(path, items.front(), reply.error());
  JsonPage reader(pick);
  std::vector<char> buffer(64 * 1024);
  auto ended = co_await async_read_page(*reply, reader, buffer, false, Pace{});
  // Reported before a failure of the page, as it names the very item that went wrong.
  if (!handed) co_return handed;
  // Names the item still being looked for or, when all were picked, the last one: with two items
  // and `wanted` at 2, that is `items[1]`.
  if (!ended) co_return unreadable_item_error(path, items[std::min(wanted, items.size() - 1)], ended.error());
  if (wanted < items.size()) {
    co_return unreadable_item_error(path, items[wanted], Error("the page no longer holds it"));
  }
  co_return Status{};
}

}  // namespace

// Names the object where its key is known, as in pods "default/web", and else its place counted
// from one: index 4 becomes "item 5 of the pods list". Both failures are told, the first reading's
// and the second's.
Error unreadable_item_error(const kube::ResourcePath& path, const UnreadableItem& item, const Error& again) {
  const std::string what = item.object.empty()
                               ? "item " + std::to_string(item.index + 1) + " of the " + path.resource + " list"
                               : path.resource + " \"" + item.object + "\"";
  return Error(what + " cannot be read: " + item.error.text() + "; read again as JSON: " + again.text());
}

asio::awaitable<Status> async_read_again_as_json(kube::Client& client, CallContext ctx, const kube::ResourcePath& path,
                                                 const ListPages& pages, const std::vector<UnreadableItem>& items,
                                                 IndexedItemFn on_item) {
  std::vector<UnreadableItem> sorted = items;
  // Pages and items are walked together once, so the items must be in index order. Indexes are
  // expected to be distinct: of two equal ones the second would find no item left to match.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  std::size_t next = 0;
  for (std::size_t p = 0; p < pages.pages.size() && next < sorted.size(); ++p) {
    const auto& page = pages.pages[p];
    // With pages starting at 0, 500 and 1000, item 742 lies below 1000 and goes to the second
    // page. The last page has no known end and takes whatever is left.
    const std::size_t end = p + 1 < pages.pages.size() ? pages.pages[p + 1].first : SIZE_MAX;
    std::vector<UnreadableItem> of_page;
    while (next < sorted.size() && sorted[next].index < end) {
      if (sorted[next].index >= page.first) of_page.push_back(sorted[next]);
      ++next;
    }
    // Pages without a failed item are not asked for again.
    if (of_page.empty()) continue;
    if (auto s = co_await async_read_page_again(client, ctx, path, pages, page, of_page, on_item); !s) co_return s;
  }
  // The last page takes all that remains, so this is met when the log holds no pages.
  if (next < sorted.size()) co_return unreadable_item_error(path, sorted[next], Error("no page held it"));
  co_return Status{};
}

// (Named arguments only: GCC 12 destroys a temporary passed to a coroutine twice.)
asio::awaitable<Status> async_list_items(kube::Client& client, CallContext ctx, kube::ResourcePath path, ItemFn on_item,
                                         std::int64_t page_size) {
  ListShape shape;
  co_return co_await async_list_items(client, std::move(ctx), std::move(path), std::move(shape), std::move(on_item),
                                      page_size);
}

namespace {

// Reads each page as JSON whatever its content type says. `shape` and `on_item` live in this
// coroutine's frame, and the lambda may refer to them because the frame outlasts the awaited read.
asio::awaitable<Status> async_list_json_items(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                              ListShape shape, ItemFn on_item, std::int64_t page_size,
                                              std::string* version) {
  // Left empty, so `async_open_page` sends the request without an encoding of its own.
  std::string server_default;
  PageReaderFor json = [&on_item, &shape](const kube::Reply&) -> std::unique_ptr<PageReader> {
    return std::make_unique<JsonPage>(shape, on_item);
  };
  auto options = pages_of(page_size);
  PagesRead read{.version = version};
  co_return co_await async_list_pages(client, std::move(ctx), std::move(path), std::move(options),
                                      std::move(server_default), std::move(json), read);
}

}  // namespace

asio::awaitable<Status> async_list_items(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                         ListShape shape, ItemFn on_item, std::int64_t page_size) {
  co_return co_await async_list_json_items(client, std::move(ctx), std::move(path), std::move(shape),
                                           std::move(on_item), page_size, nullptr);
}

asio::awaitable<Status> async_list_items(kube::Client& client, CallContext ctx, kube::ResourcePath path, ItemFn on_item,
                                         std::int64_t page_size, std::string* version) {
  ListShape shape;
  co_return co_await async_list_json_items(client, std::move(ctx), std::move(path), std::move(shape),
                                           std::move(on_item), page_size, version);
}

// Hands protobuf items over undecoded. A caller that decodes them later can keep `pages` and give
// it with the failed indexes to `async_read_again_as_json`.
asio::awaitable<Status> async_list_built_in(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                            BuiltInItemFns on_item, std::int64_t page_size, std::string* version,
                                            ListPages* pages) {
  std::string accept(kube::pb::kProtobufOrJsonAccept);
  auto options = pages_of(page_size);
  auto readers = by_encoding(on_item);
  PagesRead read{.version = version, .pace = on_item.pace, .pages = pages};
  co_return co_await async_list_pages(client, std::move(ctx), std::move(path), std::move(options), std::move(accept),
                                      std::move(readers), read);
}

asio::awaitable<Status> async_list_built_in(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                            const google::protobuf::MessageLite& prototype, ItemFn on_item,
                                            std::int64_t page_size) {
  MessageItems items(prototype, on_item);
  std::string accept(kube::pb::kProtobufOrJsonAccept);
  // A named local because the readers refer to it for as long as the pages are read.
  const BuiltInItemFns fns = items.fns();
  auto options = pages_of(page_size);
  auto readers = by_encoding(fns);
  ListPages pages;
  PagesRead read{.pages = &pages};
  auto listed =
      co_await async_list_pages(client, ctx, path, std::move(options), std::move(accept), std::move(readers), read);
  // Items read again are handed on after all the others and not at their own place, so `on_item`
  // must not rely on list order. After a failed listing nothing is read again.
  if (listed) listed = co_await items.async_read_again(client, ctx, path, pages);
  co_return listed;
}

// Returns one page as a value with "metadata" and "items"; "continue" is set only when more pages
// follow, so a caller can tell the last one. Items that had to be read again stand at the end of
// the array.
asio::awaitable<Result<bj::value>> async_list_built_in_value(kube::Client& client, CallContext ctx,
                                                             kube::ResourcePath path,
                                                             const google::protobuf::MessageLite& prototype,
                                                             kube::ListOptions options) {
  bj::array items;
  // Copies the item into the array's own memory, as the memory it was read into is released after
  // the call.
  ItemFn keep = [&items](const bj::value& item) { items.emplace_back(item); };
  MessageItems message_items(prototype, keep);
  std::string accept(kube::pb::kProtobufOrJsonAccept);
  std::string version, next;
  const BuiltInItemFns fns = message_items.fns();
  auto readers = by_encoding(fns);
  ListPages pages;
  PagesRead read{.version = &version, .first_page_only = &next, .pages = &pages};
  auto listed =
      co_await async_list_pages(client, ctx, path, std::move(options), std::move(accept), std::move(readers), read);
  if (listed) listed = co_await message_items.async_read_again(client, ctx, path, pages);
  if (!listed) co_return std::move(listed).error();
  bj::object metadata{{"resourceVersion", version}};
  if (!next.empty()) metadata["continue"] = next;
  co_return bj::value{{"metadata", std::move(metadata)}, {"items", std::move(items)}};
}

// Sends the caller's own query and Accept value through the transport. What `on_item` throws is
// not turned into an error here but leaves the coroutine as a throw.
asio::awaitable<Status> async_read_list(kube::Client& client, CallContext ctx, ListRequest request,
                                        ArrayItemFn on_item) {
  auto path = kube::build_path(request.path);
  if (!path) co_return std::move(path).error();
  kube::Request req;
  req.message.method(kube::http::verb::get);
  req.message.target(*path + request.query.encoded());
  req.message.set(kube::http::field::accept, request.accept);
  auto reply = co_await client.transport().async_send(ctx, std::move(req));
  if (!reply) co_return std::move(reply).error();
  if (reply->status() < 200 || reply->status() >= 300) {
    // The failure's Status object, as every verb of the client reads it.
    auto text = co_await reply->async_read_all(kFailureBodyLimit);
    // When the body cannot be read either, the error is made from the status alone.
    co_return kube::api_error(reply->status(), text ? std::string_view(*text) : std::string_view());
  }
  ListItemReader reader(std::move(request.shape), std::move(on_item));
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    auto n = co_await reply->async_read_some(asio::buffer(buffer));
    if (!n) co_return std::move(n).error();
    if (*n == 0) break;
    if (auto s = reader.write({buffer.data(), *n}); !s) co_return s;
  }
  if (auto s = reader.finish(); !s) co_return s;
  // Checked at the end because "kind" may come after the items in the document. The items have
  // been handed on by then, so the caller must be ready to drop them on this error.
  if (reader.kind() != request.kind) {
    co_return Error("the answer is a " +
                    (reader.kind().empty() ? std::string("document without kind") : reader.kind()) + ", not a " +
                    request.kind);
  }
  co_return Status{};
}

}  // namespace lumavane::cluster::rows
