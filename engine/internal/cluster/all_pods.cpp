#include "cluster/all_pods.hpp"

#include <iterator>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "calls/shared_outcome.hpp"
#include "cluster/overview_cache.hpp"
#include "cluster/rows/pod_batches.hpp"
#include "cluster/summary/pod_summary.hpp"
#include "json/write_encoded.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster {

namespace asio = boost::asio;

asio::awaitable<Result<PodsRead>> async_read_pods(kube::Client& client, CallContext ctx, std::string ns) {
  const auto now = std::chrono::system_clock::now();
  // Each batch's pods become its piece of the rows, their versions and its
  // figures, on the decode threads.
  std::function<void(const kube::pb::Pod&, PodsRead&)> add = [now](const kube::pb::Pod& pod, PodsRead& out) {
    const auto& meta = pod.metadata();
    if (out.count++ > 0) out.rows.back().push_back(',');
    if (out.rows.empty()) out.rows.emplace_back();
    json::write_encoded(out.rows.back(), summary::convertPodToSummary(pod, now));
    out.versions.emplace_back(meta.namespace_() + "/" + meta.name(), meta.resourceversion());
    const bool dated = meta.has_creationtimestamp() && meta.creationtimestamp().has_seconds();
    out.created.push_back(dated ? meta.creationtimestamp().seconds() : PodsRead::kNoCreationTime);
    summary::addOverviewPod(out.figures, pod);
  };
  PodsRead read;
  auto path = kube::ResourcePath::core("pods").in(std::move(ns));
  auto batches = co_await rows::async_list_pods_in_batches(client, ctx, std::move(path), std::move(add), &read.version);
  if (!batches) co_return std::move(batches).error();
  read.rows.reserve(batches->size());
  for (auto& batch : *batches) {
    if (batch.count == 0) continue;
    read.count += batch.count;
    read.rows.push_back(std::move(batch.rows.front()));
    std::move(batch.versions.begin(), batch.versions.end(), std::back_inserter(read.versions));
    read.created.insert(read.created.end(), batch.created.begin(), batch.created.end());
    summary::mergeOverviewPods(read.figures, batch.figures);
  }
  co_return read;
}

namespace {

// How long after its end a read made for `by` serves `who`.
std::chrono::nanoseconds reuse_of(AllPodReads::Reader who, AllPodReads::Reader by) {
  using Reader = AllPodReads::Reader;
  if (who != Reader::overview) return AllPodReads::kReuse;
  return by == Reader::overview ? std::chrono::nanoseconds(0) : kOverviewFreshness;
}

}  // namespace

// One read in flight.
struct AllPodReads::Call : SharedOutcome<PodsReadPtr> {};

struct AllPodReads::State {
  struct Kept {
    PodsReadPtr read;
    std::chrono::steady_clock::time_point ended;
    std::uint64_t sent = 0;
    Reader by = Reader::overview;
  };
  std::mutex mu;  // guards the four below
  std::map<std::string, std::shared_ptr<Call>> calls;
  std::map<std::string, Kept> kept;
  std::uint64_t started = 0;
  // The expiries pending, cut short when the reads' owner goes.
  std::vector<std::shared_ptr<asio::steady_timer>> expiries;
  // The parent of every read, cancelled when their owner goes.
  CallContext reads = CallContext::background();
};

AllPodReads::AllPodReads(boost::asio::any_io_executor executor)
    : executor_(std::move(executor)), state_(std::make_shared<State>()) {}

AllPodReads::~AllPodReads() {
  std::vector<std::shared_ptr<asio::steady_timer>> pending;
  {
    std::lock_guard lock(state_->mu);
    state_->reads.cancel();
    pending.swap(state_->expiries);
  }
  for (auto& t : pending) asio::post(t->get_executor(), [t] { t->cancel(); });
}

asio::awaitable<void> AllPodReads::run(std::shared_ptr<State> state, std::shared_ptr<Call> call, std::string context,
                                       std::uint64_t sent, Reader by, Read read) {
  const CallContext bound = state->reads.child(kReadLimit);
  // (Named: GCC 12 destroys the call's temporaries of a co_await operand twice.)
  auto reading = read(bound);
  auto r = co_await std::move(reading);
  // Nothing of the cluster is held past the read.
  read = nullptr;
  Result<PodsReadPtr> outcome = Error("");
  if (r) {
    outcome = PodsReadPtr(std::make_shared<PodsRead>(std::move(*r)));
  } else {
    outcome = std::move(r).error();
  }
  const PodsReadPtr kept = outcome ? *outcome : nullptr;
  {
    std::lock_guard lock(state->mu);
    if (kept) state->kept[context] = State::Kept{kept, std::chrono::steady_clock::now(), sent, by};
    if (auto it = state->calls.find(context); it != state->calls.end() && it->second == call) state->calls.erase(it);
  }
  call->release(std::move(outcome));
  if (!kept) co_return;
  // Past its reuse the read is let go: the engine holds no pods of its own.
  auto expiry = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, kReuse);
  {
    std::lock_guard lock(state->mu);
    // The owner went while the read ended: there is no one to serve.
    if (state->reads.cancelled()) {
      state->kept.erase(context);
      co_return;
    }
    state->expiries.push_back(expiry);
  }
  co_await expiry->async_wait(asio::as_tuple(asio::use_awaitable));
  std::lock_guard lock(state->mu);
  if (auto it = state->kept.find(context); it != state->kept.end() && it->second.read == kept) state->kept.erase(it);
  std::erase(state->expiries, expiry);
}

asio::awaitable<Result<PodsReadPtr>> AllPodReads::async_get(CallContext ctx, std::string context, std::uint64_t sent,
                                                            Reader who, Read read) {
  std::shared_ptr<Call> call;
  bool leading = false;
  {
    std::lock_guard lock(state_->mu);
    if (auto kept = state_->kept.find(context); kept != state_->kept.end()) {
      const auto age = std::chrono::steady_clock::now() - kept->second.ended;
      if (kept->second.sent == sent && age < reuse_of(who, kept->second.by)) co_return kept->second.read;
    }
    auto& slot = state_->calls[context];
    if (!slot) {
      slot = std::make_shared<Call>();
      leading = true;
      ++state_->started;
    }
    call = slot;
  }
  if (leading) {
    auto task = run(state_, call, context, sent, who, std::move(read));
    asio::co_spawn(asio::make_strand(executor_), std::move(task), asio::detached);
  }

  Error unreleased("the pod read ended without a result");
  co_return co_await call->async_wait(std::move(ctx), std::move(unreleased));
}

std::uint64_t AllPodReads::started() const {
  std::lock_guard lock(state_->mu);
  return state_->started;
}

}  // namespace lumavane::cluster
