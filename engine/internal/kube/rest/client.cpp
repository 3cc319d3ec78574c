#include "kube/rest/client.hpp"

#include "json/write.hpp"
#include "kube/protobuf/envelope.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/json_body.hpp"
#include "kube/rest/kube_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

constexpr std::string_view kJson = "application/json";

Result<std::string> target_of(ResourcePath path, Query query) {
  auto built = build_path(path);
  if (!built) return built.error();
  return *built + query.encoded();
}

// A server without the protobuf encoding for a resource answers 406 when
// JSON is not among the types asked for; with it, the same request as JSON.
bool refused_protobuf(const Error& e, std::string_view accept) {
  const auto* status = api_status_of(e);
  return status && status->code == 406 && accept.find(pb::kProtobufMediaType) != std::string_view::npos;
}

Error needs_name(std::string_view verb) {
  return Error::from_code(KubeErrc::invalid_request, std::string(verb) + " needs an object name");
}

}  // namespace

Status RawResponse::check() const {
  if (status >= 200 && status < 300) return {};
  return api_error(status, body);
}

Result<std::shared_ptr<Client>> Client::create(asio::any_io_executor executor, TransportConfig config) {
  auto transport = Transport::create(std::move(executor), std::move(config));
  if (!transport) return std::move(transport).error();
  return std::make_shared<Client>(std::move(*transport));
}

Client::Client(std::shared_ptr<Transport> transport, ClientLimits limits)
    : transport_(std::move(transport)), limits_(limits) {}

std::string Client::describe(http::verb method, std::string_view target) const {
  if (auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
  std::string out(http::to_string(method));
  out += " ";
  out += transport_->base_url();
  out += target;
  return out;
}

asio::awaitable<Result<Reply>> Client::async_send_checked(CallContext ctx, http::verb method, std::string target,
                                                          std::string body, std::string_view accept,
                                                          std::string_view content_type) {
  Request req;
  req.message.method(method);
  req.message.target(target);
  if (!accept.empty()) req.message.set(http::field::accept, accept);
  if (!body.empty()) {
    req.message.set(http::field::content_type, content_type);
    req.message.body() = std::move(body);
  }
  auto reply = co_await transport_->async_send(ctx, std::move(req));
  if (!reply) co_return std::move(reply).error();
  if (reply->status() >= 200 && reply->status() < 300) co_return std::move(reply);
  auto text = co_await reply->async_read_all(limits_.error_body);
  // An unreadable failure body still leaves the status to report.
  co_return api_error(reply->status(), text ? std::string_view(*text) : std::string_view());
}

asio::awaitable<Result<bj::value>> Client::async_json_request(CallContext ctx, http::verb method, std::string target,
                                                              std::string body, std::string_view accept) {
  co_return co_await async_json_request(std::move(ctx), method, std::move(target), std::move(body), accept, kJson);
}

asio::awaitable<Result<bj::value>> Client::async_json_request(CallContext ctx, http::verb method, std::string target,
                                                              std::string body, std::string_view accept,
                                                              std::string_view content_type) {
  auto description = describe(method, target);
  auto reply = co_await async_send_checked(ctx, method, std::move(target), std::move(body), accept, content_type);
  if (!reply) co_return std::move(reply).error();
  co_return co_await async_read_json(*reply, limits_.json_body, description);
}

asio::awaitable<Result<bj::value>> Client::async_get(CallContext ctx, ResourcePath path, Query query) {
  if (path.name.empty()) co_return needs_name("get");
  auto target = target_of(path, query);
  if (!target) co_return std::move(target).error();
  co_return co_await async_json_request(std::move(ctx), http::verb::get, std::move(*target), {}, kJson);
}

asio::awaitable<Result<bj::value>> Client::async_list(CallContext ctx, ResourcePath path, ListOptions options) {
  Query query;
  add_list_options(query, options);
  auto target = target_of(path, query);
  if (!target) co_return std::move(target).error();
  co_return co_await async_json_request(std::move(ctx), http::verb::get, std::move(*target), {}, kJson);
}

asio::awaitable<Result<bj::value>> Client::async_list_table(CallContext ctx, ResourcePath path, ListOptions options) {
  Query query;
  add_list_options(query, options);
  auto target = target_of(path, query);
  if (!target) co_return std::move(target).error();
  co_return co_await async_json_request(std::move(ctx), http::verb::get, std::move(*target), {}, kTableAccept);
}

asio::awaitable<Result<bj::value>> Client::async_create(CallContext ctx, ResourcePath path, bj::value object,
                                                        WriteOptions options) {
  Query query;
  add_write_options(query, options);
  auto target = target_of(path, query);
  if (!target) co_return std::move(target).error();
  co_return co_await async_json_request(std::move(ctx), http::verb::post, std::move(*target), json::write(object),
                                        kJson);
}

asio::awaitable<Result<bj::value>> Client::async_update(CallContext ctx, ResourcePath path, bj::value object,
                                                        WriteOptions options) {
  if (path.name.empty()) co_return needs_name("update");
  Query query;
  add_write_options(query, options);
  auto target = target_of(path, query);
  if (!target) co_return std::move(target).error();
  co_return co_await async_json_request(std::move(ctx), http::verb::put, std::move(*target), json::write(object),
                                        kJson);
}

asio::awaitable<Result<bj::value>> Client::async_patch(CallContext ctx, ResourcePath path, PatchType type,
                                                       std::string body, WriteOptions options) {
  if (path.name.empty()) co_return needs_name("patch");
  Query query;
  add_write_options(query, options);
  auto target = target_of(path, query);
  if (!target) co_return std::move(target).error();
  co_return co_await async_json_request(std::move(ctx), http::verb::patch, std::move(*target), std::move(body), kJson,
                                        patch_content_type(type));
}

asio::awaitable<Result<bj::value>> Client::async_delete(CallContext ctx, ResourcePath path, DeleteOptions options) {
  if (path.name.empty()) co_return needs_name("delete");
  auto target = target_of(path, {});
  if (!target) co_return std::move(target).error();
  co_return co_await async_json_request(std::move(ctx), http::verb::delete_, std::move(*target),
                                        delete_options_body(options), kJson);
}

asio::awaitable<Result<RawResponse>> Client::async_get_raw(CallContext ctx, std::string absolute_path) {
  if (auto st = check_raw_path(absolute_path); !st) co_return std::move(st).error();
  Request req;
  req.message.method(http::verb::get);
  req.message.target(absolute_path);
  auto reply = co_await transport_->async_send(ctx, std::move(req));
  if (!reply) co_return std::move(reply).error();
  RawResponse out;
  out.status = reply->status();
  out.content_type = std::string(reply->header()[http::field::content_type]);
  auto body = co_await reply->async_read_all(limits_.text_body);
  if (!body) co_return std::move(body).error();
  out.body = std::move(*body);
  co_return out;
}

asio::awaitable<Result<std::string>> Client::async_get_text(CallContext ctx, ResourcePath path, Query query) {
  auto target = target_of(path, query);
  if (!target) co_return std::move(target).error();
  auto reply = co_await async_send_checked(std::move(ctx), http::verb::get, std::move(*target), {}, {}, kJson);
  if (!reply) co_return std::move(reply).error();
  co_return co_await reply->async_read_all(limits_.text_body);
}

asio::awaitable<Result<Reply>> Client::async_open_stream(CallContext ctx, ResourcePath path, Query query) {
  auto target = target_of(path, query);
  if (!target) co_return std::move(target).error();
  co_return co_await async_send_checked(std::move(ctx), http::verb::get, std::move(*target), {}, {}, kJson);
}

asio::awaitable<Result<Reply>> Client::async_open_stream(CallContext ctx, ResourcePath path, Query query,
                                                         std::string accept) {
  auto target = target_of(path, query);
  if (!target) co_return std::move(target).error();
  auto reply = co_await async_send_checked(ctx, http::verb::get, *target, {}, accept, kJson);
  if (!reply && refused_protobuf(reply.error(), accept)) {
    reply = co_await async_send_checked(std::move(ctx), http::verb::get, std::move(*target), {}, kJson, kJson);
  }
  co_return reply;
}

// (Named arguments only: GCC 12 destroys a temporary passed to a coroutine twice.)
asio::awaitable<Result<WatchStream>> Client::async_watch(CallContext ctx, ResourcePath path, ListOptions options) {
  std::string accept(kJson);
  co_return co_await async_watch_as(std::move(ctx), std::move(path), std::move(options), std::move(accept));
}

asio::awaitable<Result<WatchStream>> Client::async_watch_built_in(CallContext ctx, ResourcePath path,
                                                                  ListOptions options) {
  std::string accept(pb::kProtobufOrJsonAccept);
  co_return co_await async_watch_as(std::move(ctx), std::move(path), std::move(options), std::move(accept));
}

asio::awaitable<Result<WatchStream>> Client::async_watch_as(CallContext ctx, ResourcePath path, ListOptions options,
                                                            std::string accept) {
  Query query;
  query.add("watch", "true");
  add_list_options(query, options);
  auto target = target_of(path, query);
  if (!target) co_return std::move(target).error();
  auto description = describe(http::verb::get, *target);
  auto reply = co_await async_send_checked(ctx, http::verb::get, *target, {}, accept, kJson);
  if (!reply && refused_protobuf(reply.error(), accept)) {
    reply = co_await async_send_checked(std::move(ctx), http::verb::get, std::move(*target), {}, kJson, kJson);
  }
  if (!reply) co_return std::move(reply).error();
  // A server asked for bookmarks sends one a minute at the least: a watch
  // quiet for much longer is on a connection that went silent.
  if (options.allow_bookmarks || options.send_initial_events) reply->limit_silence(kBookmarkSilence);
  co_return WatchStream(std::move(*reply), std::move(description));
}

}  // namespace lumavane::kube
