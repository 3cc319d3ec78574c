#include "adapters/inbound/rpc/resources/handlers.hpp"

#include <chrono>
#include <map>

#include "adapters/inbound/rpc/map_error.hpp"
#include "adapters/inbound/rpc/register.hpp"
#include "json/decode.hpp"
#include "json/write.hpp"
#include "params/decode.hpp"

namespace lumavane::rpc::resources {

namespace asio = boost::asio;
namespace dr = domain::resources;
using namespace std::chrono_literals;
using application::resources::Service;
using ServicePtr = std::shared_ptr<Service>;

namespace {

constexpr auto kLimit = 20s;

// The params of get, delete and capabilities.
struct RefParams {
  std::string contextName;
  std::string apiVersion;
  std::string kind;
  std::string resource;
  std::string name;
  std::string ns;

  template <class V>
  static void members(V& v, RefParams& p) {
    v("contextName", p.contextName);
    v("apiVersion", p.apiVersion);
    v("kind", p.kind);
    v("resource", p.resource);
    v("name", p.name);
    v("namespace", p.ns);
  }
  dr::Ref ref() const { return {apiVersion, kind, resource, name, ns}; }
  // Whether each is given is the service's to say; what is given must not
  // name another path.
  template <class C>
  static void checks(C& c, const RefParams& p) {
    c.bounded("contextName", p.contextName);
    c.bounded("apiVersion", p.apiVersion);
    c.bounded("kind", p.kind);
    c.optional_name("resource", p.resource, c.path_segment);
    c.optional_name("name", p.name, c.path_segment);
    c.optional_namespace("namespace", p.ns, {});
  }
};

struct ApplyParams {
  std::string contextName;
  std::string yaml;
  std::string resource;
  bool dryRun = false;
  std::string name;
  std::string ns;

  template <class V>
  static void members(V& v, ApplyParams& p) {
    v("contextName", p.contextName);
    v("yaml", p.yaml);
    v("resource", p.resource);
    v("dryRun", p.dryRun);
    v("name", p.name);
    v("namespace", p.ns);
  }
  template <class C>
  static void checks(C& c, const ApplyParams& p) {
    c.bounded("contextName", p.contextName);
    c.optional_name("resource", p.resource, c.path_segment);
    c.optional_name("name", p.name, c.path_segment);
    c.optional_namespace("namespace", p.ns, {});
  }
};

struct GetResponse {
  dr::GetResult r;
  template <class V>
  static void members(V& v, GetResponse& g) {
    v("apiVersion", g.r.APIVersion);
    v("kind", g.r.Kind);
    v("resource", g.r.Resource);
    v("name", g.r.Name);
    v("namespace", g.r.Namespace, json::omit_empty);
    v("yaml", g.r.YAML);
  }
};

struct ApplyResponse {
  dr::ApplyResult r;
  template <class V>
  static void members(V& v, ApplyResponse& a) {
    v("apiVersion", a.r.APIVersion);
    v("kind", a.r.Kind);
    v("resource", a.r.Resource);
    v("name", a.r.Name);
    v("namespace", a.r.Namespace, json::omit_empty);
    v("created", a.r.Created);
    v("dryRun", a.r.DryRun);
    v("yaml", a.r.YAML);
  }
};

struct DeleteResponse {
  bool deleted = true;
  template <class V>
  static void members(V& v, DeleteResponse& d) {
    v("deleted", d.deleted);
  }
};

struct CapabilitiesResponse {
  dr::Capabilities c;
  template <class V>
  static void members(V& v, CapabilitiesResponse& r) {
    v("get", r.c.Get);
    v("create", r.c.Create);
    v("update", r.c.Update);
    v("delete", r.c.Delete);
    v("reasons", r.c.Reasons, json::omit_empty);
  }
};

ipc::HandlerReply fail(const Error& err, std::string fallback) {
  return ipc::HandlerReply::with_error(
      *MapError(err, std::string(ipc::codes::connection_failed), std::move(fallback) + err.text()));
}

ipc::HandlerReply bad_params(const Error& err) {
  return ipc::HandlerReply::with_error({ipc::codes::invalid_params, err.text()});
}

asio::awaitable<ipc::HandlerReply> get(ServicePtr service, CallContext ctx, std::string params) {
  auto p = params::decode<RefParams>(params, params::Decode::strict);
  if (!p) co_return bad_params(p.error());
  auto got = co_await service->async_Get(ctx, p->contextName, p->ref());
  if (!got) co_return fail(got.error(), "Failed to get resource " + p->kind + "/" + p->name + ": ");
  co_return ipc::HandlerReply::with_result(json::to_value(GetResponse{std::move(*got)}));
}

asio::awaitable<ipc::HandlerReply> apply(ServicePtr service, CallContext ctx, std::string params) {
  auto p = params::decode<ApplyParams>(params, params::Decode::strict);
  if (!p) co_return bad_params(p.error());
  // A named request: GCC 12 frees a braced temporary argument of a coroutine twice.
  dr::ApplyRequest request{p->yaml, p->resource, p->name, p->ns, p->dryRun};
  auto applied = co_await service->async_Apply(ctx, p->contextName, std::move(request));
  if (!applied) co_return fail(applied.error(), "Failed to apply resource: ");
  co_return ipc::HandlerReply::with_result(json::to_value(ApplyResponse{std::move(*applied)}));
}

asio::awaitable<ipc::HandlerReply> remove(ServicePtr service, CallContext ctx, std::string params) {
  auto p = params::decode<RefParams>(params, params::Decode::strict);
  if (!p) co_return bad_params(p.error());
  auto deleted = co_await service->async_Delete(ctx, p->contextName, p->ref());
  if (!deleted) co_return fail(deleted.error(), "Failed to delete resource " + p->kind + "/" + p->name + ": ");
  co_return ipc::HandlerReply::with_result(json::to_value(DeleteResponse{}));
}

asio::awaitable<ipc::HandlerReply> capabilities(ServicePtr service, CallContext ctx, std::string params) {
  auto p = params::decode<RefParams>(params, params::Decode::strict);
  if (!p) co_return bad_params(p.error());
  auto caps = co_await service->async_Capabilities(ctx, p->contextName, p->ref());
  if (!caps) co_return fail(caps.error(), "Failed to check resource capabilities: ");
  co_return ipc::HandlerReply::with_result(json::to_value(CapabilitiesResponse{std::move(*caps)}));
}

}  // namespace

void RegisterHandlers(ipc::Server& server, ServicePtr service) {
  Register(server, "resources.get", kLimit,
           [service](CallContext ctx, std::string params) { return get(service, std::move(ctx), std::move(params)); });
  Register(server, "resources.apply", kLimit, [service](CallContext ctx, std::string params) {
    return apply(service, std::move(ctx), std::move(params));
  });
  Register(server, "resources.delete", kLimit, [service](CallContext ctx, std::string params) {
    return remove(service, std::move(ctx), std::move(params));
  });
  Register(server, "resources.capabilities", kLimit, [service](CallContext ctx, std::string params) {
    return capabilities(service, std::move(ctx), std::move(params));
  });
}

}  // namespace lumavane::rpc::resources
