#include "runtime.hpp"

#include <algorithm>

#include "calls/blocking.hpp"
#include "cluster/rows/item_batches.hpp"

namespace lumavane::engine {

unsigned pool_size(unsigned hardware_threads) { return std::clamp(hardware_threads, 2u, 4u); }

EngineRuntime::EngineRuntime() {
  auto n = pool_size(std::thread::hardware_concurrency());
  for (unsigned i = 0; i < n; ++i) shards_.push_back(std::make_unique<Shard>());
  for (auto& s : shards_) s->thread = std::thread([io = &s->io] { io->run(); });
  for (int i = 0; i < 2; ++i) shared_threads_.emplace_back([this] { shared_.run(); });
}

EngineRuntime::~EngineRuntime() { shutdown(); }

void EngineRuntime::shutdown() {
  // File work and batch decoding report their end on these threads'
  // contexts: none starts from now on, and what runs ends before they stop.
  const auto blocking = shut_blocking_work();
  const auto decoding = cluster::rows::shut_decoding();
  shared_work_.reset();
  shared_.stop();
  for (auto& t : shared_threads_) {
    if (t.joinable()) t.join();
  }
  for (auto& s : shards_) {
    s->work.reset();
    s->io.stop();
  }
  for (auto& s : shards_) {
    if (s->thread.joinable()) s->thread.join();
  }
}

std::vector<boost::asio::any_io_executor> EngineRuntime::request_executors() {
  std::vector<boost::asio::any_io_executor> out;
  for (auto& s : shards_) out.push_back(s->io.get_executor());
  return out;
}

}  // namespace lumavane::engine
