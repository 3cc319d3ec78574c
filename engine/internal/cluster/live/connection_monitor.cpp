#include "cluster/live/connection_monitor.hpp"

#include <atomic>
#include <mutex>
#include <set>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/reach.hpp"

namespace lumavane::cluster::live {

namespace asio = boost::asio;

struct ConnectionMonitor::Core {
  MonitorDeps deps;
  std::mutex mu;
  std::set<std::string> probing;
  CallContext life = CallContext::background();
};

namespace {

using MonitorCore = ConnectionMonitor::Core;

bool still_offline(const MonitorCore& core, const std::string& context) {
  auto state = core.deps.reach->state(context);
  return state && state->status == watcher::kOffline;
}

// One ask of /readyz; any answer below 500 means the server is there.
asio::awaitable<void> probe_once(const MonitorCore& core, const std::string& context) {
  auto client = core.deps.client(context);
  if (!client) co_return;
  const CallContext ctx = core.life.child(core.deps.limit);
  const auto started = std::chrono::steady_clock::now();
  auto answer = co_await (**client).async_get_raw(ctx, "/readyz");
  const auto now = std::chrono::system_clock::now();
  if (!answer) {
    if (auto words = reach_failure(answer.error(), true)) core.deps.reach->unreachable(context, now, *words);
    co_return;
  }
  if (answer->status >= 500) {
    core.deps.reach->unreachable(context, now, "server answered " + std::to_string(answer->status));
    co_return;
  }
  const auto latency =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  core.deps.reach->answered(context, now, std::max<std::int64_t>(1, latency));
}

asio::awaitable<void> probe(std::shared_ptr<MonitorCore> core, std::string context) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (!core->life.done() && still_offline(*core, context) && (!core->deps.wanted || core->deps.wanted(context))) {
    timer.expires_after(core->deps.period);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (core->life.done()) break;
    co_await probe_once(*core, context);
  }
  std::lock_guard lock(core->mu);
  core->probing.erase(context);
}

}  // namespace

ConnectionMonitor::ConnectionMonitor(MonitorDeps deps) : core_(std::make_shared<Core>()) {
  core_->deps = std::move(deps);
}

ConnectionMonitor::~ConnectionMonitor() { stop(); }

void ConnectionMonitor::offline(const std::string& context) {
  if (core_->life.done() || !core_->deps.reach) return;
  {
    std::lock_guard lock(core_->mu);
    if (!core_->probing.insert(context).second) return;
  }
  asio::co_spawn(asio::make_strand(core_->deps.executor), probe(core_, context), asio::detached);
}

void ConnectionMonitor::stop() { core_->life.cancel(); }

}  // namespace lumavane::cluster::live
