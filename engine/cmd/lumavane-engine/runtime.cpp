#include "runtime.hpp"

#include <algorithm>

namespace lumavane::engine {

unsigned pool_size(unsigned hardware_threads) { return std::clamp(hardware_threads, 2u, 4u); }

EngineRuntime::EngineRuntime() : work_(io_.get_executor()) {
  auto n = pool_size(std::thread::hardware_concurrency());
  for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { io_.run(); });
}

EngineRuntime::~EngineRuntime() { shutdown(); }

void EngineRuntime::shutdown() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

}  // namespace lumavane::engine
