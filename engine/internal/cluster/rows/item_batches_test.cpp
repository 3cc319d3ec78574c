/*
 * Drives batch decoding and its task pool with real threads and event loops, checking order,
 * copying of bytes, failed items, waiting and shutdown. `run_alone` gives a coroutine an
 * io_context of its own on the test's thread, so work done on another thread shows by its id.
 * Decoders report through the `Seen` value of their batch, plain tasks through atomics. Sleeps and
 * promises force the order in which tasks end, so a wait that ends too early shows as a wrong
 * count.
 */
#include "cluster/rows/item_batches.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace lumavane::cluster::rows {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs `task` alone on a loop of its own, as a request runs on its thread.
template <class T>
T run_alone(std::function<asio::awaitable<T>()> task) {
  // `run()` returns once the coroutine has ended, so `get()` finds its result ready and rethrows
  // whatever it threw. `task` must live until then: a lambda's coroutine reads the captures from
  // the closure, not from its own frame.
  asio::io_context io;
  auto result = asio::co_spawn(io, task(), asio::use_future);
  io.run();
  return result.get();
}

// What decoding one batch leaves behind; each item overwrites `thread`, so it names the thread of
// the batch's last item.
struct Seen {
  std::vector<std::string> items;
  std::thread::id thread;
};

TEST(ItemBatches, ResultsComeBackInTheItemsOrderWhateverBatchEndsFirst) {
  struct Case {
    const char* name;
    int items;
    std::size_t batch_bytes;
  };
  // The items take 6 or 7 bytes each: one alone passes a limit of 1, three (18 bytes) stay far
  // below 1024, and 16 has room for two.
  for (const Case& c : {Case{"no items", 0, 8}, Case{"one batch", 3, 1024}, Case{"a batch per item", 40, 1},
                        Case{"batches of several", 100, 16}}) {
    SCOPED_TRACE(c.name);
    auto batches = run_alone<std::vector<Seen>>([&]() -> asio::awaitable<std::vector<Seen>> {
      // Early batches take longest, so later ones end first.
      ItemBatches<Seen> b(
          [](std::string_view item, Seen& out) -> Status {
            if (item.starts_with("item-0")) std::this_thread::sleep_for(2ms);
            out.items.emplace_back(item);
            out.thread = std::this_thread::get_id();
            return {};
          },
          c.batch_bytes);
      for (int i = 0; i < c.items; ++i) b.add("item-" + std::to_string(i));
      co_return co_await b.async_results();
    });
    std::vector<std::string> all;
    for (const auto& batch : batches) {
      EXPECT_FALSE(batch.items.empty()) << "a batch holds at least one item";
      EXPECT_NE(batch.thread, std::this_thread::get_id()) << "decoded on the pool, not the caller's thread";
      all.insert(all.end(), batch.items.begin(), batch.items.end());
    }
    // Stops the test here when items were lost, since the loop below indexes `all` up to
    // `c.items`.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(c.items));
    for (int i = 0; i < c.items; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)], "item-" + std::to_string(i));
  }
}

TEST(ItemBatches, TheItemsBytesAreCopiedSoTheCallersBufferMayBeReused) {
  auto batches = run_alone<std::vector<Seen>>([]() -> asio::awaitable<std::vector<Seen>> {
    ItemBatches<Seen> b(
        [](std::string_view item, Seen& out) -> Status {
          out.items.emplace_back(item);
          return {};
        },
        4);
    std::string buffer;
    for (char c : std::string("abcdef")) {
      // Same length each time, so the string writes over the same bytes: an item kept as a view
      // would read back as a later letter.
      buffer.assign(5, c);
      b.add(buffer);
    }
    // Covers the last item too; without this, "fffff" would still be in the buffer and a kept view
    // would look right.
    buffer.assign(5, 'z');
    co_return co_await b.async_results();
  });
  std::string joined;
  for (const auto& batch : batches) {
    for (const auto& item : batch.items) joined += item;
  }
  EXPECT_EQ(joined, "aaaaabbbbbcccccdddddeeeeefffff");
}

// Items that fail by their status or by a throw, in batches of several and
// alone: the batch goes on past them, and once they are replaced their
// batches are decoded again, in order.
TEST(ItemBatches, AFailedItemIsKeptWithItsPlaceAndItsBatchDecodedAgainWithAReplacement) {
  struct Case {
    const char* name;
    std::size_t batch_bytes;
  };
  for (const Case& c : {Case{"batches of several", 16}, Case{"a batch per item", 1}}) {
    SCOPED_TRACE(c.name);
    struct Read {
      std::vector<std::string> failed;
      std::vector<std::string> again;
      std::vector<std::string> items;
    };
    auto read = run_alone<Read>([&]() -> asio::awaitable<Read> {
      ItemBatches<Seen> b(
          [](std::string_view item, Seen& out) -> Status {
            if (item == "bad") return Error("unreadable");
            if (item == "throws") throw std::runtime_error("out of range");
            // Reached only by items that decode, so a failed one leaves nothing in `out`.
            out.items.emplace_back(item);
            return {};
          },
          c.batch_bytes);
      const std::vector<std::string> items = {"a", "bad", "b", "c", "throws", "d", "e", "f"};
      for (const auto& item : items) b.add(item);
      // The failures are complete only once every batch has been decoded, so the wait comes before
      // they are read.
      co_await b.async_wait();
      Read r;
      for (const auto& f : b.failures()) {
        // The index counts over all items and not within a batch: "bad" is the second added, so 1,
        // and "throws" the fifth, so 4, in both cases.
        r.failed.push_back(std::to_string(f.index) + " " + f.item + ": " + f.error.text());
      }
      const std::map<std::size_t, std::string> replacements = {{1, "bad-fixed"}, {4, "throws-fixed"}};
      co_await b.async_decode_again(replacements);
      for (const auto& f : b.failures()) r.again.push_back(f.error.text());
      auto batches = co_await b.async_results();
      for (auto& batch : batches) r.items.insert(r.items.end(), batch.items.begin(), batch.items.end());
      co_return r;
    });
    EXPECT_EQ(read.failed, (std::vector<std::string>{"1 bad: unreadable", "4 throws: decoding threw: out of range"}));
    // The message is evaluated only when the check fails, so `front()` is not called on an empty
    // vector.
    EXPECT_TRUE(read.again.empty()) << read.again.front();
    // "a" or "d" standing here twice would mean that decoding again added to a batch's first
    // result instead of replacing it.
    EXPECT_EQ(read.items, (std::vector<std::string>{"a", "bad-fixed", "b", "c", "throws-fixed", "d", "e", "f"}));
  }
}

TEST(TaskRunner, ATaskThatThrowsEndsLikeAnyOtherAndTheProcessGoesOn) {
  std::atomic<int> ended = 0;
  const int seen = run_alone<int>([&]() -> asio::awaitable<int> {
    TaskRunner runner;
    for (int i = 0; i < 4; ++i) {
      // `i` is captured by value because the task may run after the loop has moved on. Tasks 1 and
      // 3 throw, 0 and 2 count, hence 2 at the end.
      runner.run([&ended, i] {
        if (i % 2) throw std::runtime_error("decoder bug");
        ++ended;
      });
    }
    co_await runner.async_wait_all();
    co_return static_cast<int>(runner.running());
  });
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(ended.load(), 2);
}

TEST(TaskRunner, WaitingEndsOnlyOnceEveryTaskRunSoFarHasEnded) {
  std::atomic<int> ended = 0;
  const int seen = run_alone<int>([&]() -> asio::awaitable<int> {
    TaskRunner runner;
    co_await runner.async_wait_all();  // nothing run: returns at once
    for (int i = 0; i < 8; ++i) {
      runner.run([&ended, i] {
        // The first task sleeps 8 ms and the last 1 ms, so waiting for the task started last would
        // return with the others still running.
        std::this_thread::sleep_for(std::chrono::milliseconds(8 - i));
        ++ended;
      });
    }
    co_await runner.async_wait_all();
    co_return ended.load();
  });
  EXPECT_EQ(seen, 8);
}

TEST(TaskRunner, AWaitForRoomEndsOnceNoMoreThanThatManyTasksStillRun) {
  TaskRunner runner;
  std::vector<std::promise<void>> gates(5);
  std::atomic<int> ended = 0;
  for (auto& gate : gates) {
    runner.run([open = gate.get_future().share(), &ended] {
      open.wait();
      ++ended;
    });
  }
  asio::io_context io;
  // Keeps `run()` from returning for lack of work before the coroutine is spawned.
  auto work = asio::make_work_guard(io);
  std::thread loop([&io] { io.run(); });
  auto waited = asio::co_spawn(
      io,
      [&]() -> asio::awaitable<int> {
        co_await runner.async_wait_until_running(2);
        co_return ended.load();
      },
      asio::use_future);
  // Two of five gates open leave three tasks running, one more than the wait allows; the third
  // gate brings it down to two.
  gates[0].set_value();
  gates[1].set_value();
  EXPECT_EQ(waited.wait_for(100ms), std::future_status::timeout) << "three tasks still run";
  gates[2].set_value();
  EXPECT_EQ(waited.get(), 3);
  gates[3].set_value();
  gates[4].set_value();
  // Without this the loop would keep waiting for work and the join would not return.
  work.reset();
  loop.join();
  // The last two tasks still write to `ended`, a local of this test, so they must end before it
  // goes.
  run_alone<int>([&]() -> asio::awaitable<int> {
    co_await runner.async_wait_all();
    co_return 0;
  });
  EXPECT_EQ(ended.load(), 5);
}

// The engine's end with a list read still out: its reader keeps handing
// batches over while the threads it runs on stop and their context goes.
// Once the decoding is shut no batch is decoded, so no task's end is told
// on that context after it (AddressSanitizer sees such a post as a use of
// freed memory).
TEST(TaskRunner, NoTaskRunsOnceTheDecodingIsShutAtTheEnginesEnd) {
  for (int round = 0; round < 30; ++round) {
    auto io = std::make_unique<asio::io_context>();
    auto work = asio::make_work_guard(*io);
    std::thread loop([&io] { io->run(); });
    std::atomic<bool> shut_returned{false};
    std::atomic<int> ran_after{0};
    std::atomic<int> ran{0};
    // Loops without end, and its frame refers to this closure, which is therefore declared outside
    // the inner block and outlives the io_context.
    auto reader = [&]() -> asio::awaitable<void> {
      TaskRunner runner;
      for (;;) {
        runner.run([&] {
          if (shut_returned) ++ran_after;
          ++ran;
          std::this_thread::sleep_for(1ms);
        });
        co_await runner.async_wait_until_running(4);
      }
    };
    asio::co_spawn(*io, reader(), asio::detached);
    while (ran < 8) std::this_thread::sleep_for(1ms);
    {
      // Held to the end of the block, so the decoding stays shut while the loop stops and its
      // context is destroyed.
      const auto shut = shut_decoding();
      shut_returned = true;
      work.reset();
      // The reader does not end by itself, so the loop has to be stopped; it is joined before the
      // context it runs on is destroyed.
      io->stop();
      loop.join();
      io.reset();
    }
    ASSERT_EQ(ran_after.load(), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace lumavane::cluster::rows
