#include "cluster/hubble/hubble_flows.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "cluster/hubble/grpc_flows.hpp"
#include "cluster/networking/relay_port.hpp"
#include "cluster/portforward/port_forwards.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::hubble {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

constexpr const char* kRelayNamespace = "kube-system";
constexpr const char* kRelayService = "hubble-relay";

using Flows = Result<std::vector<HubbleFlowSummary>>;

// The blocking gRPC exchange on a thread of its own, so the executor stays
// free to relay the forwarded bytes it waits for. The gRPC deadline bounds
// the thread.
asio::awaitable<Flows> async_fetch_on_thread(Deadline deadline, std::uint16_t port, std::int64_t n) {
  auto executor = co_await asio::this_coro::executor;
  // A named initiation, not a temporary of the co_await: GCC destroys that
  // twice, and with it the executor it captured.
  auto start = [deadline, port, n, executor](auto handler) {
    std::thread([deadline, port, n, executor, handler = std::move(handler)]() mutable {
      auto flows = fetchHubbleFlows(deadline, port, n);
      asio::post(executor, [handler = std::move(handler), flows = std::move(flows)]() mutable {
        std::move(handler)(std::move(flows));
      });
    }).detach();
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Flows)>(std::move(start),
                                                                                      asio::use_awaitable);
}

// The first failure of a forwarded connection; the forward reports from its
// own executor.
class FirstRefusal {
 public:
  void keep(const Error& e) {
    std::lock_guard lock(mu_);
    if (!first_) first_ = e;
  }
  std::optional<Error> first() const {
    std::lock_guard lock(mu_);
    return first_;
  }

 private:
  mutable std::mutex mu_;
  std::optional<Error> first_;
};

Deadline wall_deadline(const CallContext& ctx) {
  const auto left = ctx.remaining().value_or(std::chrono::seconds(35));
  return std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(left);
}

}  // namespace

std::int64_t flow_count(std::int64_t number) {
  if (number <= 0) return 50;
  return number > 500 ? 500 : number;
}

asio::awaitable<Result<ListHubbleFlowsResult>> async_ListHubbleFlows(Manager& manager, CallContext ctx,
                                                                     ListHubbleFlowsParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto& api = *client->client;

  auto service =
      co_await api.async_get(ctx, kube::ResourcePath::core("services").in(kRelayNamespace).named(kRelayService));
  if (!service) co_return Error("hubble-relay Service was not found in kube-system");
  auto pod = co_await portforward::resolveServiceEndpointPod(ctx, api, kRelayNamespace, kRelayService);
  if (!pod) co_return Error::wrap(std::move(pod).error(), "hubble-relay has no ready endpoints");

  // The relay pod listens on the Service's target port, not on its port.
  bj::value pod_object;
  if (const auto* port = networking::relay_service_port(*service);
      port && port->as_object().contains("targetPort") && port->as_object().at("targetPort").is_string()) {
    auto read = co_await api.async_get(ctx, kube::ResourcePath::core("pods").in(kRelayNamespace).named(*pod));
    if (!read) co_return Error::wrap(std::move(read).error(), "failed to get hubble-relay pod " + *pod);
    pod_object = std::move(*read);
  }
  const auto pod_port = networking::relay_pod_port(*service, pod_object);
  if (pod_port < 1 || pod_port > 65535) {
    co_return Error("hubble-relay pod " + *pod + " has no port behind Service port " +
                    std::to_string(networking::hubbleRelayPort(*service)));
  }

  // gRPC sees a refused or unreachable forward only as "Unavailable"; the
  // forward's own reason (no pods/portforward right, say) is the answer.
  auto refusal = std::make_shared<FirstRefusal>();
  std::function<void(const Error&)> keep_refusal = [refusal](const Error& e) { refusal->keep(e); };
  // Named arguments, not temporaries of the co_await: GCC destroys those twice.
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  const auto relay_port = static_cast<std::uint16_t>(pod_port);
  auto forward = co_await portforward::async_startPodPortForward(ctx, executor, client->config, kRelayNamespace, *pod,
                                                                 relay_port, std::move(keep_refusal));
  if (!forward) co_return Error::wrap(std::move(forward).error(), "failed to port-forward to hubble-relay");

  auto flows = co_await async_fetch_on_thread(wall_deadline(ctx), forward->local_port, flow_count(params.number));
  forward->stop();
  if (!flows) {
    if (auto why = refusal->first()) co_return Error::wrap(std::move(*why), "failed to port-forward to hubble-relay");
    co_return std::move(flows).error();
  }
  ListHubbleFlowsResult result;
  result.flows = std::move(*flows);
  co_return result;
}

}  // namespace lumavane::cluster::hubble
