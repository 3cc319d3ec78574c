#include "cluster/live/connection_monitor.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "calls/call_context.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::cluster::live {

namespace asio = boost::asio;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The probe of one context, on a strand of its own.
struct Prober {
  explicit Prober(asio::strand<asio::any_io_executor> s) : strand(s), timer(s) {}
  asio::strand<asio::any_io_executor> strand;
  asio::steady_timer timer;  // on the strand only
  bool asked = false;        // under the monitor's mutex
  std::atomic<bool> connected{false};
};

}  // namespace

struct ConnectionMonitor::Core {
  MonitorDeps deps;
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Prober>> probers;  // under mu
  CallContext life = CallContext::background();
};

std::string probe_failure_text(const Error& e, std::chrono::milliseconds limit) {
  if (kube::is_deadline_exceeded(e) || e.is(kube::TransportErrc::no_answer)) {
    return "no answer within " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
  }
  return e.text();
}

namespace {

using MonitorCore = ConnectionMonitor::Core;

// Reachable or not, as the server's answer to /readyz says; nothing when
// there is no client to ask with or the monitor stopped.
asio::awaitable<std::optional<bool>> probe_once(const MonitorCore& core, const std::string& context) {
  auto client = core.deps.client(context);
  if (!client) co_return std::nullopt;
  kube::Request req;
  req.message.method(kube::http::verb::get);
  req.message.target("/readyz");
  // A connection of its own, closed after: a pooled one that went silent
  // would make a server that answers look as if it did not.
  req.message.set(kube::http::field::connection, "close");
  req.probe = true;
  const CallContext ctx = core.life.child(core.deps.timing.limit);
  const auto started = SteadyClock::now();
  auto reply = co_await (**client).transport().async_send(ctx, std::move(req));
  if (core.life.done()) co_return std::nullopt;
  const auto now = std::chrono::system_clock::now();
  if (!reply) {
    core.deps.reach->unreachable(context, now, probe_failure_text(reply.error(), core.deps.timing.limit));
    co_return false;
  }
  const auto status = reply->status();
  // The answer's few bytes are read, to end the exchange cleanly.
  auto body = co_await reply->async_read_all(64 * 1024);
  (void)body;
  if (status >= 500) {
    core.deps.reach->unreachable(context, now, "server answered " + std::to_string(status));
    co_return false;
  }
  const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started).count();
  core.deps.reach->answered(context, now, std::max<std::int64_t>(1, latency));
  co_return true;
}

std::chrono::milliseconds retry_wait(const ProbeTiming& t, int failures) {
  auto wait = t.first_retry;
  for (int i = 1; i < failures && wait < t.last_retry; ++i) wait *= 2;
  return std::min(wait, t.last_retry);
}

asio::awaitable<void> run_prober(std::shared_ptr<MonitorCore> core, std::string context, std::shared_ptr<Prober> p) {
  const auto& t = core->deps.timing;
  auto last_start = SteadyClock::now() - t.least_gap;
  auto next_due = SteadyClock::now();
  int failures = 0;
  while (!core->life.done()) {
    bool asked = false;
    {
      std::lock_guard lock(core->mu);
      asked = p->asked;
    }
    const auto due = asked ? last_start + t.least_gap : next_due;
    if (due > SteadyClock::now()) {
      // Evidence that asks for a probe cuts the wait short.
      p->timer.expires_at(due);
      co_await p->timer.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    // A steady probe only for a context in use.
    if (!asked && core->deps.wanted && !core->deps.wanted(context)) {
      std::lock_guard lock(core->mu);
      if (p->asked) continue;
      core->probers.erase(context);
      co_return;
    }
    {
      std::lock_guard lock(core->mu);
      p->asked = false;
    }
    last_start = SteadyClock::now();
    const auto verdict = co_await probe_once(*core, context);
    if (verdict) p->connected = *verdict;
    failures = verdict && !*verdict ? failures + 1 : 0;
    next_due = SteadyClock::now() + (failures > 0 ? retry_wait(t, failures) : t.steady);
  }
  std::lock_guard lock(core->mu);
  core->probers.erase(context);
}

bool reads_connected(const MonitorCore& core, const std::string& context) {
  auto state = core.deps.reach->state(context);
  return state && state->status == watcher::kConnected;
}

}  // namespace

ConnectionMonitor::ConnectionMonitor(MonitorDeps deps) : core_(std::make_shared<Core>()) {
  core_->deps = std::move(deps);
}

ConnectionMonitor::~ConnectionMonitor() { stop(); }

void ConnectionMonitor::evidence(const std::string& context, bool doubt) {
  if (context.empty() || core_->life.done() || !core_->deps.reach) return;
  std::shared_ptr<Prober> wake;
  {
    std::lock_guard lock(core_->mu);
    if (auto it = core_->probers.find(context); it != core_->probers.end()) {
      auto& p = it->second;
      if (!doubt && p->connected) return;
      if (p->asked) return;
      p->asked = true;
      wake = p;
    }
  }
  if (wake) {
    asio::post(wake->strand, [wake] { wake->timer.cancel(); });
    return;
  }
  // No probe runs: one starts for a doubt, for a context that does not read
  // connected, and for one in use.
  const bool connected = reads_connected(*core_, context);
  if (!doubt && connected && core_->deps.wanted && !core_->deps.wanted(context)) return;
  auto p = std::make_shared<Prober>(asio::make_strand(core_->deps.executor));
  p->connected = connected;
  p->asked = true;
  {
    std::lock_guard lock(core_->mu);
    if (!core_->probers.emplace(context, p).second) return;
  }
  asio::co_spawn(p->strand, run_prober(core_, context, p), asio::detached);
}

void ConnectionMonitor::stop() { core_->life.cancel(); }

}  // namespace lumavane::cluster::live
