/*
 * Starts, lists, stops and counts forwards that pass local connections to a pod. A start checks
 * the request before asking the cluster, settles the pod and port, opens the upstream hop and then
 * the local listener, and hands both to a Session, which enters the Manager's table and is watched
 * until it stops. Forwarder, listener, session and watch of one forward share a strand. A start
 * that returns an error leaves no row in the table.
 */
#include "cluster/portforward/port_forwards.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>

#include <openssl/rand.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "cluster/portforward/pod_watch.hpp"
#include "cluster/portforward/session.hpp"
#include "cluster/portforward/targets.hpp"
#include "cluster/summary/fields.hpp"
#include "kube/rest/resource_path.hpp"
#include "kube/streams/port_forwarder.hpp"
#include "kube/streams/stream_client.hpp"
#include "kube/util/rfc3339.hpp"
#include "params/checks.hpp"

namespace lumavane::cluster::portforward {

namespace asio = boost::asio;
namespace bj = boost::json;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr auto kReadyLimit = std::chrono::seconds(15);

// The casts matter: std::isspace is undefined for a negative char, which bytes above 127 can be.
std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The local hop's listener, on the session's strand.
Result<tcp::acceptor> listen_local(const Session::Strand& strand, const std::string& address, std::uint16_t port) {
  const auto failed = [&](error_code ec) {
    return Error::from_code(ec, "failed to listen on " + address + ":" + std::to_string(port) + ": " + ec.message());
  };
  error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address(address, ec), port);
  if (ec) return failed(ec);
  tcp::acceptor acceptor(strand);
  acceptor.open(endpoint.protocol(), ec);
  // So a port that a stopped session held can be taken again at once,
  // whatever its closed connections still wait for.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  // Each step runs only if the ones before it succeeded, so ec still holds the first failure at
  // the end. Port 0 lets the system pick a free port.
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return failed(ec);
  return acceptor;
}

// The session a forwarder reports into, set once the session exists.
class SessionSlot {
 public:
  void set(const std::shared_ptr<Session>& s) {
    std::lock_guard lock(mu_);
    session_ = s;
  }
  std::shared_ptr<Session> get() const {
    std::lock_guard lock(mu_);
    return session_.lock();
  }

 private:
  mutable std::mutex mu_;
  // Weak, because the forwarder's error callback holds this slot while the session is given the
  // closures that own the forwarder; a shared_ptr here could make a cycle that keeps them all
  // alive.
  std::weak_ptr<Session> session_;
};

// The target pod and the pod port, from the checked request.
struct Target {
  std::string pod;
  std::string uid;  // "" when the pod was not read
  // 0 stands for a port not given in the request.
  std::int64_t port = 0;
};

// A pod target must be Running and come with a port. A service target leads to a ready pod, and
// its port is derived only when the request gives none: for a service port 80 with targetPort
// "http" and a container port 8080 of that name, the result is 8080. A given port is used as the
// pod port unchanged, not mapped through the service.
asio::awaitable<Result<Target>> async_resolve_target(CallContext ctx, kube::Client& api, const CheckedRequest& r,
                                                     std::int64_t remote_port) {
  Target t;
  t.port = remote_port;
  if (r.kind == "pod") {
    auto pod = co_await api.async_get(ctx, kube::ResourcePath::core("pods").in(r.ns).named(r.name));
    if (!pod) co_return Error::wrap(std::move(pod).error(), "failed to get pod " + r.name);
    if (summary::string_at(*pod, {"status", "phase"}) != "Running") {
      co_return Error("pod " + r.name + " is not Running");
    }
    if (remote_port == 0) co_return Error("remotePort is required for pod targets");
    t.pod = r.name;
    t.uid = summary::string_at(*pod, {"metadata", "uid"});
    co_return t;
  }
  // Read even when the port is given, so a missing service is reported as such and not as missing
  // endpoints.
  auto service = co_await api.async_get(ctx, kube::ResourcePath::core("services").in(r.ns).named(r.name));
  if (!service) co_return Error::wrap(std::move(service).error(), "failed to get service " + r.name);
  auto pod_name = co_await resolveServiceEndpointPod(ctx, api, r.ns, r.name);
  if (!pod_name) co_return std::move(pod_name).error();
  t.pod = std::move(*pod_name);
  // With a given port the pod is not read here; uid stays empty and the pod watch takes it from
  // its first read.
  if (remote_port == 0) {
    auto pod = co_await api.async_get(ctx, kube::ResourcePath::core("pods").in(r.ns).named(t.pod));
    if (!pod) co_return Error::wrap(std::move(pod).error(), "failed to get target pod " + t.pod);
    t.uid = summary::string_at(*pod, {"metadata", "uid"});
    t.port = resolveServicePodPort(*service, *pod);
    if (t.port == 0) co_return Error("could not determine a remote port for service " + r.name);
  }
  co_return t;
}

}  // namespace

asio::awaitable<Result<PodForward>> async_startPodPortForward(CallContext ctx, asio::any_io_executor executor,
                                                              const kube::TransportConfig& config, std::string ns,
                                                              std::string pod, std::uint16_t port,
                                                              std::function<void(const Error&)> on_connection_error) {
  auto client = kube::StreamClient::create(executor, config);
  if (!client) co_return Error::wrap(std::move(client).error(), "failed to prepare SPDY transport");
  kube::PortForwarderOptions options;
  options.on_connection_error = std::move(on_connection_error);
  auto forwarder = kube::PortForwarder::start(std::move(*client), std::move(ns), std::move(pod), port, options);
  if (!forwarder) co_return Error::wrap(std::move(forwarder).error(), "failed to create port forwarder");
  // Shared, since the closures returned below each hold the forwarder and keep it alive as long as
  // any of them exists.
  std::shared_ptr<kube::PortForwarder> owned = std::move(*forwarder);

  auto ready = ctx.child(kReadyLimit);
  // The check runs on the given executor, where the forwarder does its work, and this coroutine
  // resumes on its own.
  auto checked = co_await asio::co_spawn(executor, owned->async_check(ready), asio::use_awaitable);
  if (!checked) {
    owned->stop();
    // Tells a wait that ran out of time from a refusal, whose own error is passed on.
    if (ready.expired()) co_return Error("timed out waiting for the port forward to become ready");
    co_return std::move(checked).error();
  }
  PodForward forward;
  forward.local_port = owned->local_port();
  forward.stop = [owned] { owned->stop(); };
  forward.connections_opened = [owned] { return owned->connections_opened(); };
  co_return forward;
}

asio::awaitable<Result<std::string>> resolveServiceEndpointPod(CallContext ctx, kube::Client& client, std::string ns,
                                                               std::string service) {
  auto endpoints = co_await client.async_get(ctx, kube::ResourcePath::core("endpoints").in(ns).named(service));
  if (!endpoints)
    co_return Error::wrap(std::move(endpoints).error(), "failed to read endpoints for service " + service);
  if (auto pod = ready_endpoint_pod(*endpoints)) co_return std::move(*pod);
  co_return Error("service " + service + " has no ready pod endpoints");
}

Result<CheckedRequest> check_request(const PortForwardRequest& request) {
  CheckedRequest r;
  r.ns = trim(request.ns);
  // "all" is refused although it would pass as a namespace name; a forward needs one namespace.
  if (r.ns.empty() || r.ns == "all") return Error("namespace is required");
  r.kind = lower(trim(request.targetKind));
  if (r.kind.empty()) r.kind = "service";
  if (r.kind != "service" && r.kind != "pod") return Error("targetKind must be service or pod");
  r.name = trim(request.targetName);
  if (r.name.empty()) return Error("targetName is required");
  r.address = trim(request.address);
  if (r.address.empty() || r.address == "localhost") r.address = "127.0.0.1";
  if (r.address != "127.0.0.1" && r.address != "::1") return Error("only loopback addresses are supported");
  // Must precede the narrowing cast: 65536 would turn into 0 and silently ask for any free port.
  if (request.localPort < 0 || request.localPort > 65535) return Error("localPort must be between 0 and 65535");
  r.local_port = static_cast<std::uint16_t>(request.localPort);
  params::Checks forms;
  forms.object_namespace("namespace", r.ns);
  // Service names follow the stricter label form, without dots and starting with a letter; pod
  // names may contain dots.
  forms.name("targetName", r.name, r.kind == "service" ? forms.dns1035_label : forms.dns1123_subdomain);
  if (forms.problem()) return Error(*forms.problem());
  return r;
}

// Runs the same checks as a start, without starting anything; nullopt means the request passed.
std::optional<std::string> request_problem(const PortForwardRequest& request) {
  auto checked = check_request(request);
  if (!checked) return checked.error().text();
  return std::nullopt;
}

std::string newPortForwardID() {
  std::array<unsigned char, 4> bytes{};
  // If the random source fails, the id is built from the clock in nanoseconds instead, so it is
  // decimal and longer than 8 digits.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return "pf-" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  }
  // Eight digits and the terminating zero; bytes 0a ff 00 1b give "pf-0aff001b".
  char hex[9];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
  return std::string("pf-") + hex;
}

void sort_sessions(std::vector<PortForwardSession>& rows) {
  std::sort(rows.begin(), rows.end(), [](const PortForwardSession& a, const PortForwardSession& b) {
    const bool a_active = a.status == kActive;
    const bool b_active = b.status == kActive;
    if (a_active != b_active) return a_active;
    // Rows with equal status and start compare false both ways, as std::sort requires; their
    // relative order is unspecified.
    return a.startedAt > b.startedAt;
  });
}

asio::awaitable<Result<PortForwardSession>> async_StartPortForward(Manager& manager, CallContext ctx,
                                                                   PortForwardRequest request) {
  auto checked = check_request(request);
  if (!checked) co_return std::move(checked).error();
  const auto& r = *checked;
  auto client = manager.GetClientForContext(request.contextName);
  if (!client) co_return std::move(client).error();
  // The session watches its pod for its whole life, beyond any request limit.
  auto watcher = manager.GetStreamClientForContext(request.contextName);
  if (!watcher) co_return std::move(watcher).error();

  auto target = co_await async_resolve_target(ctx, *client->client, r, request.remotePort);
  if (!target) co_return std::move(target).error();
  // Covers given and derived ports alike, and must come before the cast below, which would turn
  // 70000 into 4464.
  if (target->port < 1 || target->port > 65535) co_return Error("remotePort must be between 1 and 65535");

  auto strand = asio::make_strand(manager.executor());
  // The forwarder reports into the session, which exists only once both hops are up.
  auto slot = std::make_shared<SessionSlot>();
  // Until the slot is set, get() returns null and a reported failure is dropped.
  std::function<void(const Error&)> on_connection_error = [slot](const Error& e) {
    // After a stop the cause of the stop stays.
    if (auto s = slot->get(); s && !s->stopped()) s->setError(e.text());
  };
  // Named arguments, not temporaries of the co_await: GCC destroys those twice.
  asio::any_io_executor executor = strand;
  auto upstream =
      co_await async_startPodPortForward(ctx, executor, client->config, r.ns, target->pod,
                                         static_cast<std::uint16_t>(target->port), std::move(on_connection_error));
  if (!upstream) co_return std::move(upstream).error();

  // Opened only after the pod side has answered, so no local port accepts connections for a
  // forward that was refused. From here on a failure must also stop the upstream hop.
  auto listener = listen_local(strand, r.address, r.local_port);
  if (!listener) {
    upstream->stop();
    co_return std::move(listener).error();
  }
  error_code ec;
  // The port really bound, which differs from the requested one when that was 0.
  const auto local_port = listener->local_endpoint(ec).port();

  PortForwardSession info;
  info.contextName = request.contextName;
  info.ns = r.ns;
  info.targetKind = r.kind;
  info.targetName = r.name;
  info.targetPod = target->pod;
  info.remotePort = target->port;
  info.localPort = local_port;
  info.address = r.address;
  info.status = kActive;
  info.startedAt = kube::format_rfc3339_local(std::chrono::system_clock::now());

  auto session = std::make_shared<Session>(strand, std::move(*listener), std::move(*upstream), info);
  // The id is checked and taken under the table's lock, so a collision
  // draws a new one instead of replacing a live session.
  bool stored = false;
  for (int attempt = 0; attempt < 5 && !stored; ++attempt) {
    // Set before the insert, so the table's key and the session's own id agree.
    session->set_id(newPortForwardID());
    stored = manager.port_forwards().insert(session->snapshot().id, session);
  }
  if (!stored) {
    // The session owns the listener and the upstream hop by now, so stopping it is what releases
    // both.
    co_await session->async_stop();
    co_return Error("failed to allot a port forward id");
  }
  // Before start(), so a failure of the first connection already finds its session.
  slot->set(session);
  session->start();
  // The detached watch holds its own reference to the session and ends once the session's lifetime
  // does.
  asio::co_spawn(strand, async_watch_target_pod(session, *watcher, r.ns, target->pod, target->uid), asio::detached);
  co_return session->snapshot();
}

// Trimming goes by start order: with 23 stopped sessions, the three started earliest are dropped.
// It runs on list and stop calls, not when a session ends by itself.
void forget_old_stopped(Manager& manager) {
  manager.port_forwards().forget_stopped(kStoppedSessionsKept, [](const Session& s) { return s.stopped(); });
}

ListPortForwardsResult ListPortForwards(Manager& manager) {
  forget_old_stopped(manager);
  ListPortForwardsResult result;
  for (const auto& session : manager.port_forwards().all()) result.items.push_back(session->snapshot());
  sort_sessions(result.items);
  return result;
}

// A stopped session is still found here, so stopping it again returns its snapshot. The trim may
// drop this very session, when 20 other stopped ones started after it; a further stop then reports
// it as not found.
asio::awaitable<Result<PortForwardSession>> async_StopPortForward(Manager& manager, std::string id) {
  auto session = manager.port_forwards().find(id);
  if (!session) co_return Error("port forward " + id + " not found");
  co_await session->async_stop();
  auto stopped = session->snapshot();
  forget_old_stopped(manager);
  co_return stopped;
}

asio::awaitable<void> async_StopAllPortForwards(Manager& manager) {
  // Walks a copy of the table, one session after another: the table's lock is not held while
  // waiting, and a session added meanwhile is not stopped. The rows stay in the table.
  for (const auto& session : manager.port_forwards().all()) co_await session->async_stop();
}

std::int64_t count_active_port_forwards(Manager& manager) {
  std::int64_t active = 0;
  for (const auto& session : manager.port_forwards().all()) {
    // Stopped sessions remain in the table for a while, so its size would count too many.
    if (!session->stopped()) ++active;
  }
  return active;
}

}  // namespace lumavane::cluster::portforward
