#include "adapters/inbound/rpc/gitops/handlers.hpp"

#include <chrono>

#include "adapters/inbound/rpc/map_error.hpp"
#include "adapters/inbound/rpc/register.hpp"
#include "adapters/inbound/rpc/utc_time.hpp"
#include "ipc/rpc_error.hpp"
#include "json/decode.hpp"
#include "json/write.hpp"
#include "params/decode.hpp"

namespace lumavane::rpc::gitops {

namespace asio = boost::asio;
namespace dg = domain::gitops;
using namespace std::chrono_literals;
using ServicePtr = std::shared_ptr<application::gitops::Service>;

namespace {

constexpr auto kLimit = 30s;

struct ScanParams {
  std::string contextName;
  std::string path;
  template <class V>
  static void members(V& v, ScanParams& p) {
    v("contextName", p.contextName);
    v("path", p.path);
  }
  template <class C>
  static void checks(C& c, const ScanParams& p) {
    c.bounded("contextName", p.contextName);
    c.bounded("path", p.path);
  }
};

struct DriftResponse {
  dg::Drift d;
  template <class V>
  static void members(V& v, DriftResponse& r) {
    v("apiVersion", r.d.APIVersion);
    v("kind", r.d.Kind);
    v("resource", r.d.Resource);
    v("name", r.d.Name);
    v("namespace", r.d.Namespace, json::omit_empty);
    v("sourceFile", r.d.SourceFile);
    v("status", r.d.Status);
    v("desiredYaml", r.d.DesiredYAML);
    v("liveYaml", r.d.LiveYAML, json::omit_empty);
    v("message", r.d.Message, json::omit_empty);
    v("alsoIn", r.d.AlsoIn, json::omit_empty);
  }
};

struct ScanResponse {
  std::string contextName;
  std::string path;
  std::string scannedAt;
  std::int64_t total = 0, clean = 0, changed = 0, missing = 0, errors = 0;
  std::vector<DriftResponse> resources;
  template <class V>
  static void members(V& v, ScanResponse& r) {
    v("contextName", r.contextName);
    v("path", r.path);
    v("scannedAt", r.scannedAt);
    v("total", r.total);
    v("clean", r.clean);
    v("changed", r.changed);
    v("missing", r.missing);
    v("errors", r.errors);
    v("resources", r.resources);
  }
};

ScanResponse reportToResponse(dg::Report report) {
  ScanResponse r;
  r.contextName = std::move(report.ContextName);
  r.path = std::move(report.Path);
  r.scannedAt = utc_rfc3339(report.ScannedAt);
  r.total = report.Total;
  r.clean = report.Clean;
  r.changed = report.Changed;
  r.missing = report.Missing;
  r.errors = report.Errors;
  r.resources.reserve(report.Resources.size());
  for (auto& d : report.Resources) r.resources.push_back({std::move(d)});
  return r;
}

asio::awaitable<ipc::HandlerReply> scan(ServicePtr service, CallContext ctx, std::string params) {
  if (!service) {
    co_return ipc::HandlerReply::with_error(
        {std::string(ipc::codes::engine_unavailable), "GitOps service is not initialized"});
  }
  auto p = params::decode<ScanParams>(params, params::Decode::strict);
  if (!p) co_return ipc::HandlerReply::with_error({ipc::codes::invalid_params, p.error().text()});
  auto report = co_await service->async_Scan(ctx, p->contextName, p->path);
  if (!report) {
    co_return ipc::HandlerReply::with_error(
        *MapError(report.error(), ipc::codes::internal_error, "Failed to scan GitOps drift: " + report.error().text()));
  }
  co_return ipc::HandlerReply::with_result(json::to_value(reportToResponse(std::move(*report))));
}

}  // namespace

void RegisterHandlers(ipc::Server& server, ServicePtr service) {
  Register(server, "gitops.scan", kLimit,
           [service](CallContext ctx, std::string params) { return scan(service, std::move(ctx), std::move(params)); });
}

}  // namespace lumavane::rpc::gitops
