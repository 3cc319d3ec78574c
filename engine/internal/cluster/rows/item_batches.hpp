#pragma once
// Items of a large list decoded on threads of their own while the answer is
// still being read: the reading thread only copies each item's bytes into a
// batch, and every full batch is decoded on the decode pool. The results come
// back in the answer's order, one per batch. On 10,000 pods, decoding them
// (wire check, parse, row, row text) takes about as long as the server takes
// to send them; one thread doing both ends well after the last byte.

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "calls/work_gate.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::rows {

// The threads that decode batches: all but one core, between 1 and 4.
boost::asio::thread_pool& decode_pool();

// A task's end is told on its waiter's executor. While the result lives no
// task is started (a batch handed over then reads as not decoded); it is
// returned once the tasks started have ended. The engine holds it while it
// stops its threads.
[[nodiscard]] WorkGate::Shut shut_decoding();

// Runs tasks on the decode pool and waits, without blocking a thread, until
// every task run so far has ended, or all but a few. A task owns what it
// uses: one still running when its runner is gone ends on its own. A task
// owns its failures too: one that throws has ended (the throw goes no
// further than the pool's thread, which it would end, and the engine with
// it). One waiter at a time.
class TaskRunner {
 public:
  TaskRunner();
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  void run(std::function<void()> task);
  boost::asio::awaitable<void> async_wait_all();
  // How many of the tasks run so far have not ended.
  std::size_t running() const;
  // Until at most `running` of the tasks run so far have not ended.
  boost::asio::awaitable<void> async_wait_until_running(std::size_t running);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// About this many bytes of items go to one batch: a few dozen large pods or
// hundreds of small ones, few enough tasks that handing them over costs
// nothing beside decoding them.
inline constexpr std::size_t kBatchBytes = 512 * 1024;
// Batches handed over and not yet decoded, at most: when the reads bring
// items faster than the threads decode them, the reads wait, instead of the
// answer piling up in memory (32 MB of items).
inline constexpr std::size_t kBatchesInFlight = 64;

// `decode` runs on a decode thread, one batch at a time per thread, so it
// must touch nothing but the item and the batch's own `Out`. An item it
// fails, by its status or by a throw, is kept with its place and why, and
// the batch goes on with its next item; such a batch keeps its bytes, so it
// can be decoded again with that item replaced.
template <class Out>
class ItemBatches {
 public:
  using Decode = std::function<Status(std::string_view item, Out& out)>;
  struct Failure {
    std::size_t index = 0;  // among every item added
    std::string item;       // its bytes; "" when the batch stopped before it
    Error error;
  };

  explicit ItemBatches(Decode decode, std::size_t batch_bytes = kBatchBytes)
      : decode_(std::make_shared<const Decode>(std::move(decode))), batch_bytes_(batch_bytes) {}

  // Copies the item; it need not outlive the call.
  void add(std::string_view item) {
    if (!pending_) {
      pending_ = std::make_shared<Batch>();
      pending_->first = added_;
    }
    ++added_;
    pending_->bytes.append(item);
    pending_->ends.push_back(pending_->bytes.size());
    if (pending_->bytes.size() >= batch_bytes_) send();
  }

  // Returns once few enough batches wait to be decoded; the reader awaits
  // it between pieces of the answer.
  boost::asio::awaitable<void> async_room() {
    // Mostly there is room: no wait is set up, and the reader is not sent
    // round its executor after every read.
    if (runner_.running() <= kBatchesInFlight) co_return;
    co_await runner_.async_wait_until_running(kBatchesInFlight);
  }

  // Returns once every item added is decoded.
  boost::asio::awaitable<void> async_wait() {
    send();
    co_await runner_.async_wait_all();
  }

  // The items that failed, in their order; after async_wait. A batch whose
  // task ended early (a throw outside any item) fails at its first item.
  std::vector<Failure> failures() const {
    std::vector<Failure> out;
    for (const auto& b : batches_) {
      if (!b->decoded) {
        out.push_back({b->first, {}, Error("decoding the batch stopped short")});
        continue;
      }
      out.insert(out.end(), b->failures.begin(), b->failures.end());
    }
    return out;
  }

  // Decodes again every batch that held a failure, each item of
  // `replacements` (by its place) in place of the one there; the failures
  // are those of this decoding then.
  boost::asio::awaitable<void> async_decode_again(const std::map<std::size_t, std::string>& replacements) {
    for (auto& b : batches_) {
      if (b->decoded && b->failures.empty()) continue;
      auto again = std::make_shared<Batch>();
      again->first = b->first;
      std::size_t start = 0;
      for (std::size_t i = 0; i < b->ends.size(); ++i) {
        const auto found = replacements.find(b->first + i);
        again->bytes.append(found != replacements.end() ? std::string_view(found->second)
                                                        : std::string_view(b->bytes).substr(start, b->ends[i] - start));
        again->ends.push_back(again->bytes.size());
        start = b->ends[i];
      }
      b = again;
      decode(b);
    }
    co_await runner_.async_wait_all();
  }

  // Every batch's result in the order of the items; an empty list when
  // there were none.
  boost::asio::awaitable<std::vector<Out>> async_results() {
    co_await async_wait();
    std::vector<Out> out;
    out.reserve(batches_.size());
    for (auto& b : batches_) out.push_back(std::move(b->out));
    batches_.clear();
    co_return out;
  }

 private:
  struct Batch {
    std::size_t first = 0;  // the place of its first item
    std::string bytes;
    std::vector<std::size_t> ends;
    Out out{};
    std::vector<Failure> failures;
    bool decoded = false;
  };

  void send() {
    if (!pending_) return;
    auto batch = std::move(pending_);
    batches_.push_back(batch);
    decode(batch);
  }

  void decode(std::shared_ptr<Batch> batch) {
    runner_.run([batch = std::move(batch), decode = decode_] {
      std::size_t start = 0;
      const std::string_view bytes = batch->bytes;
      for (std::size_t i = 0; i < batch->ends.size(); ++i) {
        const auto item = bytes.substr(start, batch->ends[i] - start);
        start = batch->ends[i];
        try {
          if (auto s = (*decode)(item, batch->out); !s) {
            batch->failures.push_back({batch->first + i, std::string(item), std::move(s).error()});
          }
        } catch (...) {
          batch->failures.push_back({batch->first + i, std::string(item),
                                     Error("decoding threw: " + exception_text(std::current_exception()))});
        }
      }
      if (batch->failures.empty()) {
        // Released now, not when the last batch is: swapped with an empty
        // one, as assigning one keeps the capacity.
        std::string().swap(batch->bytes);
        std::vector<std::size_t>().swap(batch->ends);
      }
      batch->decoded = true;
    });
  }

  std::shared_ptr<const Decode> decode_;
  std::size_t batch_bytes_;
  std::size_t added_ = 0;
  std::shared_ptr<Batch> pending_;
  std::vector<std::shared_ptr<Batch>> batches_;
  TaskRunner runner_;
};

}  // namespace lumavane::cluster::rows
