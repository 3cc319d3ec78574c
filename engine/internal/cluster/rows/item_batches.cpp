#include "cluster/rows/item_batches.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane::cluster::rows {

namespace asio = boost::asio;

namespace {

unsigned decode_threads(unsigned hardware_threads) {
  return std::clamp(hardware_threads > 1 ? hardware_threads - 1 : 1u, 1u, 4u);
}

}  // namespace

asio::thread_pool& decode_pool() {
  static asio::thread_pool pool(decode_threads(std::thread::hardware_concurrency()));
  return pool;
}

namespace {

// Tasks on the pool whose end has not been told yet.
WorkGate& decode_gate() {
  static WorkGate g;
  return g;
}

}  // namespace

WorkGate::Shut shut_decoding() { return decode_gate().shut(); }

struct TaskRunner::State {
  std::mutex mu;
  std::size_t started = 0;
  std::size_t ended = 0;
  // The waiter's resumption, set while more than `running` tasks run.
  std::function<void()> resume;
  std::size_t running = 0;
};

TaskRunner::TaskRunner() : state_(std::make_shared<State>()) {}

TaskRunner::~TaskRunner() = default;

void TaskRunner::run(std::function<void()> task) {
  const bool admitted = decode_gate().enter();
  {
    std::lock_guard lock(state_->mu);
    ++state_->started;
    // The engine is ending: the task is not run, and its batch reads as
    // not decoded.
    if (!admitted) {
      ++state_->ended;
      return;
    }
  }
  asio::post(decode_pool(), [state = state_, task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // The task tells of its own failures; a throw let through would end
      // the pool's thread, and the engine with it.
    }
    std::function<void()> resume;
    {
      std::lock_guard lock(state->mu);
      if (state->started - ++state->ended <= state->running) resume = std::exchange(state->resume, nullptr);
    }
    if (resume) resume();
    decode_gate().leave();
  });
}

std::size_t TaskRunner::running() const {
  std::lock_guard lock(state_->mu);
  return state_->started - state_->ended;
}

asio::awaitable<void> TaskRunner::async_wait_all() { co_await async_wait_until_running(0); }

asio::awaitable<void> TaskRunner::async_wait_until_running(std::size_t running) {
  auto initiate = [state = state_, running](auto handler) {
    // The waiter resumes on its own executor, which is kept busy meanwhile:
    // a loop with nothing else to do must not return while the tasks run.
    auto ex = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    auto held = std::make_shared<decltype(handler)>(std::move(handler));
    std::function<void()> resume = [ex, held] { asio::post(ex, [held] { std::move (*held)(); }); };
    {
      std::lock_guard lock(state->mu);
      if (state->started - state->ended > running) {
        state->resume = std::move(resume);
        state->running = running;
        return;
      }
    }
    resume();
  };
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(initiate), asio::use_awaitable);
}

}  // namespace lumavane::cluster::rows
