#pragma once
// The API client of one context: JSON verbs on core and group paths, the
// Table form, raw GETs by path, text and streamed answers, and watches, all
// over one Transport (pool, credentials, rate limit). Failure answers become
// errors carrying an ApiStatus. Safe for use by many coroutines at once; one
// client per context, reused for every request.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/rest/request_options.hpp"
#include "kube/rest/resource_path.hpp"
#include "kube/rest/watch_stream.hpp"
#include "kube/transport/transport.hpp"

namespace lumavane::kube {

// The Accept header of the server-side Table form.
inline constexpr std::string_view kTableAccept = "application/json;as=Table;v=v1;g=meta.k8s.io, application/json";

struct RawResponse {
  unsigned status = 0;
  std::string content_type;
  std::string body;
  // The API error for a failure status, or success for 2xx.
  Status check() const;
};

struct ClientLimits {
  std::size_t json_body = 512u * 1024 * 1024;  // JSON answers (large lists)
  std::size_t text_body = 64u * 1024 * 1024;   // raw and text answers (metrics, logs)
  std::size_t error_body = 1024 * 1024;        // failure answers (Status objects)
};

class Client {
 public:
  static Result<std::shared_ptr<Client>> create(boost::asio::any_io_executor executor, TransportConfig config);
  explicit Client(std::shared_ptr<Transport> transport, ClientLimits limits = {});

  Transport& transport() const { return *transport_; }

  boost::asio::awaitable<Result<boost::json::value>> async_get(CallContext ctx, ResourcePath path, Query query);
  // One page (or the whole collection without a limit); the next page's token
  // is the answer's metadata.continue.
  boost::asio::awaitable<Result<boost::json::value>> async_list(CallContext ctx, ResourcePath path,
                                                                ListOptions options);
  // The collection in the server's Table form (columns and rows).
  boost::asio::awaitable<Result<boost::json::value>> async_list_table(CallContext ctx, ResourcePath path,
                                                                      ListOptions options);
  // POST of `object` to `path` (a collection, or a sub-resource such as
  // eviction); the answer is the object as stored.
  boost::asio::awaitable<Result<boost::json::value>> async_create(CallContext ctx, ResourcePath path,
                                                                  boost::json::value object, WriteOptions options);
  // PUT of the whole `object` to `path` (an object or a sub-resource such as
  // ephemeralcontainers); a stale resourceVersion fails with a conflict.
  boost::asio::awaitable<Result<boost::json::value>> async_update(CallContext ctx, ResourcePath path,
                                                                  boost::json::value object, WriteOptions options);
  // PATCH of `path` (an object) with `body` read as `type`. An apply patch
  // for a field manager that another one contends with fails with a conflict
  // (force is never sent).
  boost::asio::awaitable<Result<boost::json::value>> async_patch(CallContext ctx, ResourcePath path, PatchType type,
                                                                 std::string body, WriteOptions options);
  // The answer is the deleted object or a Status, as the server chooses.
  boost::asio::awaitable<Result<boost::json::value>> async_delete(CallContext ctx, ResourcePath path,
                                                                  DeleteOptions options);

  // GET of an absolute path checked by check_raw_path; the answer whatever
  // its status (failure only when no answer came).
  boost::asio::awaitable<Result<RawResponse>> async_get_raw(CallContext ctx, std::string absolute_path);
  // A text answer read whole (pod logs).
  boost::asio::awaitable<Result<std::string>> async_get_text(CallContext ctx, ResourcePath path, Query query);
  // A successful answer whose body the caller reads as it comes (a followed
  // log); failure statuses are decoded into the error.
  boost::asio::awaitable<Result<Reply>> async_open_stream(CallContext ctx, ResourcePath path, Query query);
  // The same asking for `accept`; a server that refuses protobuf (406) is
  // asked again for JSON, so the answer's Content-Type says which came.
  boost::asio::awaitable<Result<Reply>> async_open_stream(CallContext ctx, ResourcePath path, Query query,
                                                          std::string accept);
  boost::asio::awaitable<Result<WatchStream>> async_watch(CallContext ctx, ResourcePath path, ListOptions options);
  // A watch of a built-in kind: protobuf frames where the server offers
  // them, JSON lines otherwise (see WatchEvent).
  boost::asio::awaitable<Result<WatchStream>> async_watch_built_in(CallContext ctx, ResourcePath path,
                                                                   ListOptions options);

  // One request with a JSON answer; the building block of the verbs above.
  boost::asio::awaitable<Result<boost::json::value>> async_json_request(CallContext ctx, http::verb method,
                                                                        std::string target, std::string body,
                                                                        std::string_view accept);
  // The same with a body of another type than JSON.
  boost::asio::awaitable<Result<boost::json::value>> async_json_request(CallContext ctx, http::verb method,
                                                                        std::string target, std::string body,
                                                                        std::string_view accept,
                                                                        std::string_view content_type);

  // The same without options. (Coroutines take no default arguments: GCC 12
  // destroys such arguments twice.)
  boost::asio::awaitable<Result<boost::json::value>> async_get(CallContext ctx, ResourcePath path) {
    return async_get(std::move(ctx), std::move(path), Query{});
  }
  boost::asio::awaitable<Result<boost::json::value>> async_list(CallContext ctx, ResourcePath path) {
    return async_list(std::move(ctx), std::move(path), ListOptions{});
  }
  boost::asio::awaitable<Result<boost::json::value>> async_list_table(CallContext ctx, ResourcePath path) {
    return async_list_table(std::move(ctx), std::move(path), ListOptions{});
  }
  boost::asio::awaitable<Result<boost::json::value>> async_create(CallContext ctx, ResourcePath path,
                                                                  boost::json::value object) {
    return async_create(std::move(ctx), std::move(path), std::move(object), WriteOptions{});
  }
  boost::asio::awaitable<Result<boost::json::value>> async_update(CallContext ctx, ResourcePath path,
                                                                  boost::json::value object) {
    return async_update(std::move(ctx), std::move(path), std::move(object), WriteOptions{});
  }
  boost::asio::awaitable<Result<boost::json::value>> async_delete(CallContext ctx, ResourcePath path) {
    return async_delete(std::move(ctx), std::move(path), DeleteOptions{});
  }
  boost::asio::awaitable<Result<std::string>> async_get_text(CallContext ctx, ResourcePath path) {
    return async_get_text(std::move(ctx), std::move(path), Query{});
  }
  boost::asio::awaitable<Result<WatchStream>> async_watch(CallContext ctx, ResourcePath path) {
    return async_watch(std::move(ctx), std::move(path), ListOptions{});
  }

 private:
  boost::asio::awaitable<Result<Reply>> async_send_checked(CallContext ctx, http::verb method, std::string target,
                                                           std::string body, std::string_view accept,
                                                           std::string_view content_type);
  boost::asio::awaitable<Result<WatchStream>> async_watch_as(CallContext ctx, ResourcePath path, ListOptions options,
                                                             std::string accept);
  std::string describe(http::verb method, std::string_view target) const;

  std::shared_ptr<Transport> transport_;
  ClientLimits limits_;
};

}  // namespace lumavane::kube
